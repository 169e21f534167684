// loadgen: a few hundred simulated overlays against a running dashboard. Each one is a real SyncClient
// with its own timer model and its own thread, polling once a second (at its own phase) and now and then
// publishing, exactly as the overlay's workers do. Prints requests per second, latency percentiles and
// the dashboard's memory (from /proc, when given its pid).
//
//   loadgen --base http://127.0.0.1:8787 [--clients 500] [--per-room 4] [--seconds 30]
//           [--publish-every 20] [--pid PID]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sync/sync_client.h"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

struct Sample {
  bool post;
  bool ok;
  double ms;
};

// The overlay's own HTTP client, timed.
class TimedHttp final : public HttpClient {
 public:
  TimedHttp(std::shared_ptr<HttpClient> inner, std::vector<Sample>& out) : inner_(std::move(inner)), out_(out) {}
  std::optional<HttpResponse> send(const HttpRequest& request) override {
    const auto t0 = Clock::now();
    auto response = inner_->send(request);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    out_.push_back({request.method == "POST", response && response->status < 400, ms});
    return response;
  }

 private:
  std::shared_ptr<HttpClient> inner_;
  std::vector<Sample>& out_;
};

std::string proc_status(int pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return line.substr(key.size() + 1);
  }
  return "?";
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

void report(const char* what, std::vector<Sample>& all, bool post, double seconds) {
  std::vector<double> ms;
  std::size_t failed = 0;
  for (const Sample& s : all) {
    if (s.post != post) continue;
    if (s.ok) ms.push_back(s.ms); else ++failed;
  }
  const std::size_t n = ms.size() + failed;
  const double p50 = percentile(ms, 0.50), p90 = percentile(ms, 0.90), p99 = percentile(ms, 0.99);
  const double max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  std::printf("%-8s %8zu requests %8.1f/s  failed %zu  p50 %.3f ms  p90 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, n,
              static_cast<double>(n) / seconds, failed, p50, p90, p99, max);
}

int usage() {
  std::fprintf(stderr, "usage: loadgen --base URL [--clients N] [--per-room N] [--seconds S] [--publish-every S] [--pid PID]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base;
  int clients = 500, per_room = 4, pid = 0;
  double seconds = 30, publish_every = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    const char* value = argv[i + 1];
    if (arg == "--base") base = value;
    else if (arg == "--clients") clients = std::atoi(value);
    else if (arg == "--per-room") per_room = std::atoi(value);
    else if (arg == "--seconds") seconds = std::atof(value);
    else if (arg == "--publish-every") publish_every = std::atof(value);
    else if (arg == "--pid") pid = std::atoi(value);
    else return usage();
  }
  if (base.empty() || clients < 1 || per_room < 1 || !(seconds > 0) || !(publish_every > 0)) return usage();
  if (pid) std::printf("dashboard before: VmRSS %s\n", proc_status(pid, "VmRSS:").c_str());

  std::vector<std::vector<Sample>> samples(static_cast<std::size_t>(clients));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      auto& out = samples[static_cast<std::size_t>(c)];
      out.reserve(static_cast<std::size_t>(seconds * 1.5) + 8);
      SyncOptions options;
      options.http = std::make_shared<TimedHttp>(HttpClient::create(), out);
      char id[16];
      std::snprintf(id, sizeof id, "lg%08d", c);
      SyncClient client(base, "load" + std::to_string(c / per_room), id, "sim " + std::to_string(c), 1, options);
      TimerModel model("pit");
      std::mt19937 rng(static_cast<unsigned>(c));
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      // Each overlay polls at its own phase within the second, as real ones started at random moments do.
      auto next = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(unit(rng)));
      while (!stop.load() && next < end) {
        std::this_thread::sleep_until(next);
        next += std::chrono::seconds(1);
        if (auto remote = client.poll()) client.adopt(model, *remote);
        if (unit(rng) < 1.0 / publish_every) {
          model.toggle();
          client.publish(model.to_payload(client.client_id()));
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<Sample> all;
  for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::printf("%d simulated overlays, %d a room, %.0f s, a publish every %.0f s on average each\n", clients, per_room,
              took, publish_every);
  report("poll", all, false, took);
  report("publish", all, true, took);
  if (pid) {
    std::printf("dashboard after: VmRSS %s, VmHWM %s, threads %s\n", proc_status(pid, "VmRSS:").c_str(),
                proc_status(pid, "VmHWM:").c_str(), proc_status(pid, "Threads:").c_str());
  }
  return 0;
}
