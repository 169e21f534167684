#pragma once
// The dashboard's numbers in the Prometheus text format (version 0.0.4): requests by route and status,
// the handler time histograms, the wait for a worker, and the store's rooms, clients and health.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "latency_histogram.h"

namespace quorvel::dashboard {

// What a request asked for, as the metrics and the access log name it.
enum class Route { POLL, PUBLISH, VERSION, DOWNLOAD, CATALOGUE, PAGE, HEALTH, METRICS, OTHER };
inline constexpr std::size_t ROUTE_COUNT = 9;
const char* route_name(Route route);
Route route_of(std::string_view method, std::string_view path);

// Requests answered, per route and status (100..599; anything else counts as 500). Lock-free.
class RequestCounts {
 public:
  void count(Route route, int status);
  // (route, status, count) of every pair counted at least once.
  std::vector<std::tuple<Route, int, std::uint64_t>> snapshot() const;

 private:
  static constexpr int LOWEST = 100, STATUSES = 500;
  std::array<std::array<std::atomic<std::uint64_t>, STATUSES>, ROUTE_COUNT> counts_{};
};

struct MetricsReport {
  const RequestCounts* requests = nullptr;
  std::vector<std::pair<const char*, LatencyHistogram::Snapshot>> handler;  // per route label
  LatencyHistogram::Snapshot queued;
  const char* store = "memory";
  bool store_up = true;
  std::optional<std::size_t> rooms, clients;  // missing when the store cannot tell
  std::uint64_t store_errors = 0;
};

// The upper bounds (seconds) of the histogram buckets. A value is counted under the first bound at or
// above the top of its fine bucket (about 3 % wide), so a count may sit one bound higher than exact.
inline constexpr std::array<double, 14> BUCKET_BOUNDS = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                         0.025,  0.05,    0.1,    0.25,  0.5,    1,     2.5};

std::string prometheus_text(const MetricsReport& report);

}  // namespace quorvel::dashboard
