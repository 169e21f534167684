// dashboard: the development dashboard a squad can run for itself.
//   dashboard [--port N] [--host ADDR] [--serve-version V] [--download FILE] [--web DIR] [--exit-with PID]
// Listens on 127.0.0.1:8787 unless told otherwise.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "dashboard_server.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: dashboard [--port N] [--host ADDR] [--serve-version V] [--download FILE] [--web DIR]\n"
               "  --port N           port to listen on (default 8787; 0 picks a free one)\n"
               "  --host ADDR        address to listen on (default 127.0.0.1, loopback only)\n"
               "  --serve-version V  release named by /api/overlay/version (default %s)\n"
               "  --download FILE    file served by /api/overlay/download\n"
               "  --web DIR          folder of the timers page (default: the source tree's)\n"
               "  --exit-with PID    stop when process PID has ended (for scripts that start it)\n",
               QUORVEL_VERSION);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::dashboard::DashboardOptions options;
  long watch_pid = 0;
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
      char* end = nullptr;
      watch_pid = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || watch_pid <= 0) return usage();
    } else {
      return usage();
    }
  }
  try {
    quorvel::dashboard::DashboardServer server(options);
    server.bind();
    std::printf("dashboard listening on %s\n", server.base_url().c_str());
    std::fflush(stdout);
    std::atomic<bool> done{false};
    std::thread watcher;
    if (watch_pid > 0) {
      watcher = std::thread([&] {
        while (!done.load() && kill(static_cast<pid_t>(watch_pid), 0) == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        server.stop();
      });
    }
    server.run();
    done = true;
    if (watcher.joinable()) watcher.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dashboard: %s\n", e.what());
    return 1;
  }
  return 0;
}
