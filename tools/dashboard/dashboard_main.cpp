// dashboard: the development dashboard a squad can run for itself.
//   dashboard [--port N] [--host ADDR] [--serve-version V] [--download FILE] [--web DIR] [--exit-with PID]
//             [--threads N] [--stats SECS]
// Listens on 127.0.0.1:8787 unless told otherwise. SIGINT and SIGTERM stop it after the requests in hand.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "dashboard_server.h"

namespace {

int usage() {
  std::fprintf(
      stderr,
      "usage: dashboard [--port N] [--host ADDR] [--serve-version V] [--download FILE] [--web DIR]\n"
      "  --port N           port to listen on (default 8787; 0 picks a free one)\n"
      "  --host ADDR        address to listen on (default 127.0.0.1, loopback only)\n"
      "  --serve-version V  release named by /api/overlay/version (default %s)\n"
      "  --download FILE    file served by /api/overlay/download\n"
      "  --web DIR          folder of the timers page (default: the source tree's)\n"
      "  --exit-with PID    stop when process PID has ended (for scripts that start it)\n"
      "  --threads N        worker threads answering connections (default 16)\n"
      "  --stats SECS       print request timings to stderr every SECS seconds (0: only when stopping)\n",
      QUORVEL_VERSION);
  return 2;
}

bool whole_number(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno == 0 && out >= low && out <= high;
}

using Snapshot = quorvel::dashboard::LatencyHistogram::Snapshot;

struct StatsSnapshots {
  Snapshot poll, publish, other, queued;
};

StatsSnapshots take(const quorvel::dashboard::DashboardStats& stats) {
  return {stats.poll.snapshot(), stats.publish.snapshot(), stats.other.snapshot(), stats.queued.snapshot()};
}

void print_stats(const char* span, const StatsSnapshots& s) {
  using quorvel::dashboard::describe;
  std::fprintf(stderr, "stats %s\n  poll     %s\n  publish  %s\n  other    %s\n  queued   %s\n", span,
               describe(s.poll).c_str(), describe(s.publish).c_str(), describe(s.other).c_str(),
               describe(s.queued).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::dashboard::DashboardOptions options;
  long watch_pid = 0;
  long stats_every = -1;  // no statistics
  options.served_version = QUORVEL_VERSION;
  options.web_dir = QUORVEL_DASHBOARD_WEB;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage();
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) return usage();
      options.port = static_cast<int>(port);
    } else if (arg == "--host") {
      options.host = value;
    } else if (arg == "--serve-version") {
      options.served_version = value;
    } else if (arg == "--download") {
      options.download_file = value;
    } else if (arg == "--web") {
      options.web_dir = value;
    } else if (arg == "--exit-with") {
      if (!whole_number(value, 1, 1L << 30, watch_pid)) return usage();
    } else if (arg == "--threads") {
      long threads = 0;
      if (!whole_number(value, 1, 1024, threads)) return usage();
      options.threads = static_cast<int>(threads);
    } else if (arg == "--stats") {
      if (!whole_number(value, 0, 86400, stats_every)) return usage();
    } else {
      return usage();
    }
  }
  // The stop signals are taken by the watcher thread alone: blocked here, before any thread starts, so
  // every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  try {
    quorvel::dashboard::DashboardServer server(options);
    server.bind();
    std::printf("dashboard listening on %s\n", server.base_url().c_str());
    std::fflush(stdout);
    std::atomic<bool> done{false};
    // Watches for a stop signal, the end of --exit-with's process and the time to print statistics.
    std::thread watcher([&] {
      using Clock = std::chrono::steady_clock;
      StatsSnapshots last = take(server.stats());
      auto next_stats = Clock::now() + std::chrono::seconds(stats_every > 0 ? stats_every : 0);
      const timespec tick{0, 200'000'000};
      while (!done.load()) {
        if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) break;
        if (watch_pid > 0 && kill(static_cast<pid_t>(watch_pid), 0) != 0) break;
        if (stats_every > 0 && Clock::now() >= next_stats) {
          const StatsSnapshots now = take(server.stats());
          char span[64];
          std::snprintf(span, sizeof span, "last %ld s", stats_every);
          print_stats(span, {now.poll.since(last.poll), now.publish.since(last.publish),
                             now.other.since(last.other), now.queued.since(last.queued)});
          last = now;
          next_stats += std::chrono::seconds(stats_every);
        }
      }
      server.stop();
    });
    server.run();
    done = true;
    watcher.join();
    if (stats_every >= 0) print_stats("since start", take(server.stats()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dashboard: %s\n", e.what());
    return 1;
  }
  return 0;
}
