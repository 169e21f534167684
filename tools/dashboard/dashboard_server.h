#pragma once
// The dashboard's HTTP service: the sync rooms, the version endpoint, the download link, the catalogue as
// JSON and the timers page, with /healthz and /metrics for whoever runs it. Listens on loopback unless told
// otherwise. The rooms are in this process's memory, or in Redis when given its address: then any number
// of dashboards sharing that Redis serve the same rooms and hold nothing of their own.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "latency_histogram.h"
#include "metrics.h"
#include "rate_limiter.h"
#include "room_store.h"

namespace httplib {
class Server;
}

namespace quorvel::dashboard {

struct DashboardOptions {
  std::string host = "127.0.0.1";
  int port = 8787;             // 0 picks a free port
  std::string served_version;  // the release /api/overlay/version names
  // When set, /api/overlay/version answers with this file's bytes as they are, read at each request, in
  // place of the served version: how overlays take odd or hostile answers can then be tried.
  std::string version_answer_file;
  std::string download_file;                  // what /api/overlay/download serves; empty: none
  std::string web_dir;                        // folder of index.html, app.js and style.css
  std::function<long long()> now_ms;          // the server clock; the system clock when empty
  int threads = 16;                           // worker threads answering connections
  std::string redis_url;                      // where the rooms are kept; empty: in this process's memory
  std::optional<std::string> redis_password;  // replaces the URL's password when set
  std::string redis_prefix = "quorvel:";
  std::size_t max_rooms = MAX_ROOMS;
  // Requests a second each client address may make (twice that in a burst); 0: no limit.
  double rate_limit = 0;
  // Take the client's address from the last entry of X-Forwarded-For (set by the reverse proxy in front)
  // instead of the connection's, which would be the proxy's.
  bool trust_proxy = false;
  std::FILE* access_log = nullptr;  // one JSON line a request; none when null
};

// The server's own timing, always on (a few atomic increments a request).
struct DashboardStats {
  // From a request being handed to its handler to its response being produced, per kind of endpoint.
  LatencyHistogram poll, publish, other;
  // From a connection being accepted to a worker thread taking it up (time spent waiting for a free
  // worker; a kept-alive connection is taken up once for all its requests).
  LatencyHistogram queued;
  RequestCounts requests;
};

class DashboardServer {
 public:
  // Reads the page's files; throws std::runtime_error naming a file it cannot read or a Redis address it
  // cannot parse. Redis need not be reachable yet.
  explicit DashboardServer(DashboardOptions options);
  ~DashboardServer();
  DashboardServer(const DashboardServer&) = delete;
  DashboardServer& operator=(const DashboardServer&) = delete;

  // Binds the address; throws std::runtime_error when it cannot. Returns the port bound.
  int bind();
  // Serves on the calling thread until stop().
  void run();
  // bind() and run() on a background thread; returns once the server accepts connections.
  int start();
  void stop();

  int port() const { return port_; }
  std::string base_url() const;
  RoomStore& store() { return *store_; }
  const DashboardStats& stats() const { return stats_; }

 private:
  void routes();
  long long now() const;
  std::string metrics_text();

  DashboardOptions options_;
  std::unique_ptr<RoomStore> store_;
  DashboardStats stats_;
  RateLimiter limiter_;
  std::unique_ptr<httplib::Server> server_;
  std::string index_html_, app_js_, style_css_, catalogue_;
  int port_ = 0;
  int listen_socket_ = -1;
  std::thread thread_;
};

}  // namespace quorvel::dashboard
