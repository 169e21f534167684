#include "dashboard_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/clock.h"
#include "catalogue_json.h"
#include "memory_room_store.h"
#include "redis_room_store.h"
#include "settings/config.h"
#include "zip_store.h"

namespace quorvel::dashboard {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void send_json(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(answer.body.dump(), "application/json");
}

std::optional<std::string> param(const httplib::Request& req, const char* key) {
  if (!req.has_param(key)) return std::nullopt;
  return req.get_param_value(key);
}

// A Host header fit to be written into a settings file: a name or address with an optional port.
bool valid_host(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (const char ch : host) {
    const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    ch == '.' || ch == '-' || ch == ':' || ch == '[' || ch == ']';
    if (!ok) return false;
  }
  return true;
}

// Requests larger than this are refused by the HTTP layer before they reach a handler.
constexpr std::size_t MAX_REQUEST = 64 * 1024;

using Clock = std::chrono::steady_clock;

// The HTTP library's worker pool, with the time each accepted connection waits for a worker recorded.
// Like the library's own pool, shutdown() lets the workers finish the connections already queued.
class WorkerPool final : public httplib::TaskQueue {
 public:
  WorkerPool(int threads, LatencyHistogram& queued) : queued_(queued) {
    for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this] { serve(); });
  }
  ~WorkerPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::move(fn), Clock::now()});
    }
    ready_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  struct Job {
    std::function<void()> fn;
    Clock::time_point queued;
  };

  void serve() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // closing, and nothing left to answer
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      queued_.record(Clock::now() - job.queued);
      job.fn();
    }
  }

  LatencyHistogram& queued_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// The address a request came from: the connection's, or behind a trusted reverse proxy the one that proxy
// appended to X-Forwarded-For (entries before it are whatever the client sent, and prove nothing).
std::string client_address(const httplib::Request& req, bool trust_proxy) {
  if (trust_proxy) {
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    const auto comma = forwarded.rfind(',');
    std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    std::erase_if(last, [](char ch) { return ch == ' ' || ch == '\t'; });
    if (!last.empty()) return last;
  }
  return req.remote_addr;
}

std::unique_ptr<RoomStore> make_store(const DashboardOptions& options) {
  if (options.redis_url.empty()) return std::make_unique<MemoryRoomStore>(options.max_rooms);
  auto address = parse_redis_url(options.redis_url);
  if (!address) throw std::runtime_error("not a Redis address (redis://host:port/db or unix:///path)");
  RedisStoreOptions redis;
  redis.address = std::move(*address);
  if (options.redis_password) redis.address.password = *options.redis_password;
  redis.prefix = options.redis_prefix;
  redis.max_rooms = options.max_rooms;
  // A clock given to the server (tests drive one) is the rooms' clock too; otherwise Redis's, which is one
  // clock for every dashboard sharing it.
  redis.redis_clock = !options.now_ms;
  return std::make_unique<RedisRoomStore>(std::move(redis));
}

// When the worker thread took up the request it is answering (for the access log).
thread_local Clock::time_point request_started;

// The handler, with the time from its call to the response it produced recorded in `into`.
httplib::Server::Handler timed(LatencyHistogram& into, httplib::Server::Handler handler) {
  return [&into, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    const auto t0 = Clock::now();
    handler(req, res);
    into.record(Clock::now() - t0);
  };
}

}  // namespace

DashboardServer::DashboardServer(DashboardOptions options)
    : options_(std::move(options)),
      store_(make_store(options_)),
      limiter_(options_.rate_limit, 2 * options_.rate_limit),
      server_(std::make_unique<httplib::Server>()) {
  const std::filesystem::path web = options_.web_dir;
  index_html_ = read_file(web / "index.html");
  app_js_ = read_file(web / "app.js");
  style_css_ = read_file(web / "style.css");
  catalogue_ = catalogue_json().dump();
  routes();
}

DashboardServer::~DashboardServer() {
  stop();
}

long long DashboardServer::now() const {
  if (options_.now_ms) return options_.now_ms();
  return static_cast<long long>(wall_seconds() * 1000.0);
}

std::string DashboardServer::base_url() const {
  const bool v6 = options_.host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port_);
}

void DashboardServer::routes() {
  httplib::Server& s = *server_;
  s.new_task_queue = [this] { return new WorkerPool(options_.threads, stats_.queued); };
  s.set_payload_max_length(MAX_REQUEST);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  // One request a connection, answered "Connection: close". The library gives each open connection a
  // worker thread of its own for as long as it stays open, and overlays that keep their connection alive
  // between once-a-second polls (WinHTTP does) would each hold one: with a few hundred overlays the
  // workers were all held by idle connections and new ones queued for seconds.
  s.set_keep_alive_max_count(1);
  // Answers go out in two writes (head, then body); with Nagle's algorithm the body would wait for the
  // client's acknowledgement of the head, which a client delaying its acknowledgements holds back for
  // up to 200 ms. Accepted sockets inherit the option from the listening one.
  s.set_tcp_nodelay(true);
  s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    request_started = Clock::now();
    if (req.path == "/healthz" || req.path == "/metrics") return httplib::Server::HandlerResponse::Unhandled;
    if (limiter_.allow(client_address(req, options_.trust_proxy), request_started))
      return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("Retry-After", "1");
    send_json(res, {429, Json{{"error", "too many requests"}}});
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const Route route = route_of(req.method, req.path);
    stats_.requests.count(route, res.status);
    if (options_.access_log == nullptr) return;
    // The route rather than the path: a room's code is all it takes to join it, so it stays out of logs.
    const auto wall = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(wall);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - request_started).count();
    Json line = Json::object();
    line["time"] = stamp;
    line["addr"] = client_address(req, options_.trust_proxy);
    line["method"] = req.method;
    line["route"] = route_name(route);
    line["status"] = res.status;
    line["ms"] = std::round(ms * 1000) / 1000;
    line["bytes"] = res.body.size();
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fputs(text.c_str(), options_.access_log);  // one call a line: lines of concurrent requests never mix
  });
  // The HTTP library listens with a backlog of 5, which drops connections when a few hundred overlays
  // poll at once (each retried a second later). The listening socket is kept so bind() can raise it.
  // SO_REUSEADDR only: a second dashboard must not share the port silently.
  s.set_socket_options([this](socket_t sock) {
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    listen_socket_ = sock;
  });

  s.Get(R"(/api/timer-sync/(.*))",
        timed(stats_.poll, [this](const httplib::Request& req, httplib::Response& res) {
          send_json(res, store_->poll(req.matches[1].str(), param(req, "by"), param(req, "name"),
                                      param(req, "ch"), now()));
        }));
  s.Post(R"(/api/timer-sync/(.*))",
         timed(stats_.publish, [this](const httplib::Request& req, httplib::Response& res) {
           send_json(res, store_->publish(req.matches[1].str(), req.body, now()));
         }));
  s.Get("/api/overlay/version", timed(stats_.other, [this](const httplib::Request&, httplib::Response& res) {
          if (options_.version_answer_file.empty()) {
            send_json(res, {200, Json{{"version", options_.served_version}}});
          } else {
            res.set_content(read_file(options_.version_answer_file), "application/json");
          }
        }));
  s.Get("/api/overlay/download",
        timed(stats_.other, [this](const httplib::Request& req, httplib::Response& res) {
          const auto room = param(req, "room");
          if (room && !room_code(*room)) return send_json(res, {400, Json{{"error", "bad room code"}}});
          if (options_.download_file.empty())
            return send_json(res, {404, Json{{"error", "no download configured"}}});
          std::string exe;
          try {
            exe = read_file(options_.download_file);
          } catch (const std::exception&) {
            return send_json(res, {404, Json{{"error", "download missing"}}});
          }
          if (!room) {
            res.set_header("Content-Disposition", "attachment; filename=\"QuorvelTimers.exe\"");
            return res.set_content(std::move(exe), "application/octet-stream");
          }
          // With a room: the exe and a settings file naming the room (and this dashboard, when the address
          // the browser used is a plain host[:port]), to be unpacked side by side.
          const std::string host = req.get_header_value("Host");
          // Behind a trusted proxy holding TLS the browser used https, and so must the overlay.
          const bool tls = options_.trust_proxy && req.get_header_value("X-Forwarded-Proto") == "https";
          std::optional<std::string> dashboard;
          if (valid_host(host)) dashboard = (tls ? "https://" : "http://") + host;
          res.set_header("Content-Disposition", "attachment; filename=\"QuorvelTimers.zip\"");
          res.set_content(zip_store({{"QuorvelTimers.exe", std::move(exe)},
                                     {"overlay_config.json", room_config(*room, dashboard)}}),
                          "application/zip");
        }));
  s.Get("/api/catalogue", timed(stats_.other, [this](const httplib::Request&, httplib::Response& res) {
          res.set_content(catalogue_, "application/json");
        }));

  const auto page = timed(stats_.other, [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; base-uri 'none'; frame-ancestors 'none'");
    res.set_content(index_html_, "text/html; charset=utf-8");
  });
  s.Get("/", page);
  s.Get(R"(/room/[A-Za-z0-9]{1,16})", page);
  s.Get("/app.js", timed(stats_.other, [this](const httplib::Request&, httplib::Response& res) {
          res.set_content(app_js_, "text/javascript; charset=utf-8");
        }));
  s.Get("/style.css", timed(stats_.other, [this](const httplib::Request&, httplib::Response& res) {
          res.set_content(style_css_, "text/css; charset=utf-8");
        }));

  s.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
    const bool up = store_->healthy();
    send_json(res, {up ? 200 : 503, Json{{"status", up ? "ok" : "unavailable"}, {"store", store_->kind()}}});
  });
  s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(metrics_text(), "text/plain; version=0.0.4; charset=utf-8");
  });

  // Every failure the HTTP layer raises itself (unknown path, oversized request) also answers in JSON.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* message = res.status == 404   ? "not found"
                          : res.status == 413 ? "body too large"
                                              : "bad request";
    res.set_content(Json{{"error", message}}.dump(), "application/json");
  });
}

std::string DashboardServer::metrics_text() {
  MetricsReport report;
  report.requests = &stats_.requests;
  report.handler = {{"poll", stats_.poll.snapshot()},
                    {"publish", stats_.publish.snapshot()},
                    {"other", stats_.other.snapshot()}};
  report.queued = stats_.queued.snapshot();
  report.store = store_->kind();
  const long long t = now();
  report.rooms = store_->room_count(t);
  report.clients = store_->client_count(t);
  report.store_up = report.rooms.has_value() && store_->healthy();
  report.store_errors = store_->errors();
  return prometheus_text(report);
}

int DashboardServer::bind() {
  port_ = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                             : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0)
    throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
  if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return port_;
}

void DashboardServer::run() {
  server_->listen_after_bind();
}

int DashboardServer::start() {
  bind();
  thread_ = std::thread([this] { run(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void DashboardServer::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace quorvel::dashboard
