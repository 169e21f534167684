// dashboard: the dashboard a squad or a community runs for itself.
//   dashboard [--port N] [--host ADDR] [--serve-version V] [--version-answer FILE] [--download FILE]
//             [--web DIR] [--exit-with PID] [--threads N] [--stats SECS] [--redis URL]
//             [--redis-password-file FILE] [--redis-prefix P] [--max-rooms N] [--rate-limit N]
//             [--trust-proxy] [--access-log]
// Listens on 127.0.0.1:8787 unless told otherwise. SIGINT and SIGTERM stop it after the requests in hand.
// The Redis address may also come from QUORVEL_DASHBOARD_REDIS (the option wins); its password is best kept
// in a file of its own (--redis-password-file), out of the process list and the environment.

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
#include "redis_room_store.h"

namespace {

// No limit unless asked: on loopback (the development set-up, the tests) every client shares one address.
// A public dashboard sets one (deploy/quorvel-dashboard@.service: 20 a second, 40 in a burst; an overlay
// polls once a second and publishes now and then, a page the same).
constexpr int DEFAULT_RATE_LIMIT = 0;

int usage() {
  std::fprintf(
      stderr,
      "usage: dashboard [--port N] [--host ADDR] [--serve-version V] [--download FILE] [--web DIR]\n"
      "  --port N           port to listen on (default 8787; 0 picks a free one)\n"
      "  --host ADDR        address to listen on (default 127.0.0.1, loopback only)\n"
      "  --serve-version V  release named by /api/overlay/version (default %s)\n"
      "  --version-answer FILE  /api/overlay/version answers with FILE's bytes as they are (for trying\n"
      "                     odd answers; read at each request)\n"
      "  --download FILE    file served by /api/overlay/download\n"
      "  --web DIR          folder of the timers page (default: the source tree's)\n"
      "  --exit-with PID    stop when process PID has ended (for scripts that start it)\n"
      "  --threads N        worker threads answering connections (default 16)\n"
      "  --stats SECS       print request timings to stderr every SECS seconds (0: only when stopping)\n"
      "  --redis URL        keep the rooms in Redis (redis://[:password@]host[:port][/db] or\n"
      "                     unix:///path[?db=N]), shared with every dashboard using it; default: in memory,\n"
      "                     or $QUORVEL_DASHBOARD_REDIS when set\n"
      "  --redis-password-file FILE\n"
      "                     Redis's password, the file's one line (replaces one in the URL)\n"
      "  --redis-prefix P   prefix of every Redis key (default quorvel:)\n"
      "  --max-rooms N      rooms held at once (default %zu)\n"
      "  --rate-limit N     requests a second per client address, twice that in a burst; beyond: 429\n"
      "                     (default %d; 0: no limit)\n"
      "  --trust-proxy      the client address is the last X-Forwarded-For entry (behind a reverse proxy)\n"
      "  --access-log       one JSON line a request on stdout\n",
      QUORVEL_VERSION, quorvel::dashboard::MAX_ROOMS, DEFAULT_RATE_LIMIT);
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
  options.rate_limit = DEFAULT_RATE_LIMIT;
  if (const char* url = std::getenv("QUORVEL_DASHBOARD_REDIS")) options.redis_url = url;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage();
    if (arg == "--trust-proxy") {
      options.trust_proxy = true;
      continue;
    }
    if (arg == "--access-log") {
      options.access_log = stdout;
      continue;
    }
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
    } else if (arg == "--version-answer") {
      options.version_answer_file = value;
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
    } else if (arg == "--redis") {
      options.redis_url = value;
    } else if (arg == "--redis-password-file") {
      std::string error;
      options.redis_password = quorvel::dashboard::read_redis_password(value, &error);
      if (!options.redis_password) {
        std::fprintf(stderr, "dashboard: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--redis-prefix") {
      options.redis_prefix = value;
    } else if (arg == "--max-rooms") {
      long rooms = 0;
      if (!whole_number(value, 1, 10'000'000, rooms)) return usage();
      options.max_rooms = static_cast<std::size_t>(rooms);
    } else if (arg == "--rate-limit") {
      long rate = 0;
      if (!whole_number(value, 0, 1'000'000, rate)) return usage();
      options.rate_limit = static_cast<double>(rate);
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
    // Access log lines go out whole and at once (the journal or a pipe reads them as they come).
    if (options.access_log != nullptr) std::setvbuf(stdout, nullptr, _IOLBF, 1 << 16);
    quorvel::dashboard::DashboardServer server(options);
    server.bind();
    if (options.redis_url.empty()) {
      std::printf("dashboard listening on %s (rooms in memory)\n", server.base_url().c_str());
    } else {
      const auto address = quorvel::dashboard::parse_redis_url(options.redis_url);
      std::printf("dashboard listening on %s (rooms in Redis at %s)\n", server.base_url().c_str(),
                  address->describe().c_str());
      if (!server.store().healthy())
        std::fprintf(stderr, "dashboard: Redis does not answer yet; rooms fail (503) until it does\n");
    }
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
