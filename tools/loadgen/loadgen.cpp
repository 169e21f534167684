// loadgen: simulated overlays against one or more running dashboards. Each one is a real SyncClient
// with its own timer model, polling once a second (at its own phase) and now and then publishing, exactly
// as the overlay's workers do. The overlays are driven from a small pool of worker threads following one
// schedule, so the load generator itself does not swamp the machine it shares with the dashboard. Prints
// requests per second, latency percentiles (measured around each whole request, connecting included),
// how late the schedule ran, and the CPU time and memory of the processes named by --pid over the run
// (from /proc: the dashboards, the Redis they share).
//
//   loadgen --base http://127.0.0.1:8787[,http://127.0.0.1:8788...] [--clients 500] [--per-room 4]
//           [--seconds 30] [--publish-every 20] [--workers 4] [--keep-alive] [--pid PID[,PID...]]
//
// With several bases the overlays take them in turn, so the overlays of one room talk to different
// dashboards (which then must share the room through their store).
//
// By default every request opens its own connection, as the overlay's Linux HTTP client does.
// --keep-alive keeps one connection per overlay open between requests instead, as WinHTTP does on Windows
// (it pools the connections of a session and reuses them; a stale one is retried once on a new one).

#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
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

// The overlay's own HTTP client, timed around the whole request.
class TimedHttp final : public HttpClient {
 public:
  TimedHttp(std::shared_ptr<HttpClient> inner, std::vector<Sample>& out)
      : inner_(std::move(inner)), out_(out) {}
  std::optional<HttpResponse> send(const HttpRequest& request) override {
    const auto t0 = Clock::now();
    auto response = inner_->send(request);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    out_.push_back({request.method == "POST", response && response->status < 400, ms});
    return response;
  }
  void cancel() override { inner_->cancel(); }

 private:
  std::shared_ptr<HttpClient> inner_;
  std::vector<Sample>& out_;
};

// One connection kept open between requests, like a WinHTTP session's pooled connection. A request that
// fails on a connection already used once is sent again on a new one (the server may have closed it).
class KeepAliveHttp final : public HttpClient {
 public:
  explicit KeepAliveHttp(std::atomic<long>& retries) : retries_(retries) {}
  std::optional<HttpResponse> send(const HttpRequest& request) override {
    const auto parts = parse_url(request.url);
    if (!parts || parts->https) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!client_ || origin_ != parts->host + ":" + std::to_string(parts->port)) {
      origin_ = parts->host + ":" + std::to_string(parts->port);
      client_ = std::make_unique<httplib::Client>(parts->host, parts->port);
      const auto timeout = std::chrono::milliseconds(static_cast<long long>(request.timeout * 1000));
      client_->set_connection_timeout(timeout);
      client_->set_read_timeout(timeout);
      client_->set_write_timeout(timeout);
      client_->set_keep_alive(true);
      client_->set_url_encode(false);
      used_ = false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool reused = used_;
      used_ = true;
      auto result = request.method == "POST"
                        ? client_->Post(parts->target, request.body, request.content_type.c_str())
                        : client_->Get(parts->target);
      if (result) return HttpResponse{result->status, result->body};
      used_ = false;
      if (!reused) break;
      ++retries_;
    }
    return std::nullopt;
  }

  // A load run ends by letting its overlays finish their requests: nothing is ever cancelled.
  void cancel() override {}

 private:
  std::atomic<long>& retries_;
  std::mutex mutex_;
  std::string origin_;
  std::unique_ptr<httplib::Client> client_;
  bool used_ = false;
};

struct Overlay {
  std::vector<Sample> samples;
  std::unique_ptr<SyncClient> client;
  std::unique_ptr<TimerModel> model;
  std::mt19937 rng;
};

std::string proc_status(int pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return line.substr(key.size() + 1);
  }
  return "?";
}

// CPU seconds (user + system) a process has used so far, from /proc/PID/stat; -1 when it is gone.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string process_name(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "?" : name;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

void report_ms(const char* what, std::vector<double> ms, std::size_t failed, double seconds) {
  const std::size_t n = ms.size() + failed;
  const double p50 = percentile(ms, 0.50), p90 = percentile(ms, 0.90), p99 = percentile(ms, 0.99),
               p999 = percentile(ms, 0.999);
  const double max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  std::printf(
      "%-8s %8zu requests %8.1f/s  failed %zu  p50 %.3f ms  p90 %.3f ms  p99 %.3f ms  p99.9 %.3f ms  max "
      "%.3f ms\n",
      what, n, static_cast<double>(n) / seconds, failed, p50, p90, p99, p999, max);
}

void report(const char* what, const std::vector<Sample>& all, bool post, double seconds) {
  std::vector<double> ms;
  std::size_t failed = 0;
  for (const Sample& s : all) {
    if (s.post != post) continue;
    if (s.ok)
      ms.push_back(s.ms);
    else
      ++failed;
  }
  report_ms(what, std::move(ms), failed, seconds);
}

int usage() {
  std::fprintf(stderr,
               "usage: loadgen --base URL[,URL...] [--clients N] [--per-room N] [--seconds S]\n"
               "               [--publish-every S] [--workers N] [--keep-alive] [--pid PID[,PID...]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base_list;
  std::vector<int> pids;
  int clients = 500, per_room = 4, workers = 4;
  double seconds = 30, publish_every = 20;
  bool keep_alive = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--keep-alive") {
      keep_alive = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--base")
      base_list = value;
    else if (arg == "--clients")
      clients = std::atoi(value);
    else if (arg == "--per-room")
      per_room = std::atoi(value);
    else if (arg == "--seconds")
      seconds = std::atof(value);
    else if (arg == "--publish-every")
      publish_every = std::atof(value);
    else if (arg == "--workers")
      workers = std::atoi(value);
    else if (arg == "--pid")
      for (const std::string& p : split(value)) pids.push_back(std::atoi(p.c_str()));
    else
      return usage();
  }
  const std::vector<std::string> bases = split(base_list);
  if (bases.empty() || clients < 1 || per_room < 1 || workers < 1 || !(seconds > 0) || !(publish_every > 0)) {
    return usage();
  }
  for (const int pid : pids)
    std::printf("%s %d before: VmRSS %s\n", process_name(pid).c_str(), pid,
                proc_status(pid, "VmRSS:").c_str());

  std::atomic<long> retries{0};
  std::vector<Overlay> overlays(static_cast<std::size_t>(clients));
  for (int c = 0; c < clients; ++c) {
    Overlay& o = overlays[static_cast<std::size_t>(c)];
    o.samples.reserve(static_cast<std::size_t>(seconds * 1.2) + 8);
    SyncOptions options;
    std::shared_ptr<HttpClient> http = HttpClient::create();
    if (keep_alive) http = std::make_shared<KeepAliveHttp>(retries);
    options.http = std::make_shared<TimedHttp>(std::move(http), o.samples);
    char id[16];
    std::snprintf(id, sizeof id, "lg%08d", c);
    o.client = std::make_unique<SyncClient>(bases[static_cast<std::size_t>(c) % bases.size()],
                                            "load" + std::to_string(c / per_room), id,
                                            "sim " + std::to_string(c), 1, options);
    o.model = std::make_unique<TimerModel>("pit");
    o.rng.seed(static_cast<unsigned>(c));
  }

  // The schedule: each overlay's next poll, earliest first. Each overlay polls at its own phase within the
  // second, as real ones started at random moments do.
  using Due = std::pair<Clock::time_point, std::size_t>;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> schedule;
  std::mutex mutex;
  std::condition_variable changed;
  const auto secs = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  const auto start = Clock::now() + std::chrono::milliseconds(100);
  const auto end = start + secs(seconds);
  for (std::size_t c = 0; c < overlays.size(); ++c) {
    schedule.push({start + secs(std::uniform_real_distribution<double>(0.0, 1.0)(overlays[c].rng)), c});
  }

  std::vector<double> cpu_before;
  for (const int pid : pids) cpu_before.push_back(cpu_seconds(pid));
  std::atomic<long> skipped{0};
  std::vector<std::vector<double>> lateness(static_cast<std::size_t>(workers));
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      auto& late = lateness[static_cast<std::size_t>(w)];
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      for (;;) {
        Due due;
        {
          std::unique_lock lock(mutex);
          for (;;) {
            if (schedule.empty()) return;
            if (schedule.top().first <= Clock::now()) break;
            changed.wait_until(lock, schedule.top().first);
          }
          due = schedule.top();
          schedule.pop();
        }
        // A generator that fell far behind stops at the end instead of working off its backlog.
        if (Clock::now() > end + std::chrono::seconds(5)) {
          ++skipped;
          continue;
        }
        late.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due.first).count());
        Overlay& o = overlays[due.second];
        if (auto remote = o.client->poll()) o.client->adopt(*o.model, *remote);
        if (unit(o.rng) < 1.0 / publish_every) {
          o.model->toggle();
          o.client->publish(o.model->to_payload(o.client->client_id()));
        }
        const auto next = due.first + std::chrono::seconds(1);
        if (next < end) {
          std::lock_guard lock(mutex);
          schedule.push({next, due.second});
        }
        changed.notify_one();
      }
    });
  }
  for (auto& t : threads) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> cpu_used;
  for (std::size_t i = 0; i < pids.size(); ++i) cpu_used.push_back(cpu_seconds(pids[i]) - cpu_before[i]);

  std::vector<Sample> all;
  for (auto& o : overlays) all.insert(all.end(), o.samples.begin(), o.samples.end());
  std::vector<double> late;
  for (auto& l : lateness) late.insert(late.end(), l.begin(), l.end());
  std::printf(
      "%d simulated overlays, %d a room, %zu dashboard(s), %d worker threads, %s, %.0f s, a publish every "
      "%.0f s "
      "on average each\n",
      clients, per_room, bases.size(), workers,
      keep_alive ? "connections kept alive" : "a connection per request", took, publish_every);
  report("poll", all, false, took);
  report("publish", all, true, took);
  {
    std::vector<double> l = late;
    const double p50 = percentile(l, 0.5), p99 = percentile(l, 0.99);
    std::printf("schedule lateness (due to started): p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", p50, p99,
                l.empty() ? 0 : *std::max_element(l.begin(), l.end()));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("load generator CPU: %.2f s (%.0f %% of one core)\n", cpu, 100 * cpu / took);
  if (skipped) std::printf("polls not started (more than 5 s behind at the end): %ld\n", skipped.load());
  if (keep_alive) std::printf("requests sent again on a new connection: %ld\n", retries.load());
  for (std::size_t i = 0; i < pids.size(); ++i) {
    const int pid = pids[i];
    std::printf("%s %d: CPU %.2f s (%.0f %% of one core), VmRSS %s, VmHWM %s, threads %s\n",
                process_name(pid).c_str(), pid, cpu_used[i], 100 * cpu_used[i] / took,
                proc_status(pid, "VmRSS:").c_str(), proc_status(pid, "VmHWM:").c_str(),
                proc_status(pid, "Threads:").c_str());
  }
  return 0;
}
