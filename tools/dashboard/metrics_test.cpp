/*
 * Checks how requests are sorted into routes and what the metrics text says for a known set of
 * counts. The second test fills a RequestCounts and a LatencyHistogram, renders them through
 * prometheus_text and reads single values back with sample, which searches the text line by line.
 */
#include "metrics.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel::dashboard {
namespace {

// The value of the sample line that starts with `series` (name and labels), or -1.
double sample(const std::string& text, const std::string& series) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The space must follow the series at once, so that a longer name with the same beginning does
    // not match. The size test keeps that index inside the line.
    if (line.size() > series.size() && line.starts_with(series) && line[series.size()] == ' ')
      return std::stod(line.substr(series.size() + 1));
  }
  // No value in these reports is negative, so -1 can only mean that the line is absent.
  return -1;
}

// The right path with the wrong method must fall to OTHER, as PUT on a room and POST on /metrics
// show.
TEST(Metrics, RoutesAreNamedByMethodAndPath) {
  static const struct {
    const char* method;
    const char* path;
    Route route;
  } cases[] = {
      {"GET", "/api/timer-sync/squad", Route::POLL},
      {"POST", "/api/timer-sync/squad", Route::PUBLISH},
      {"PUT", "/api/timer-sync/squad", Route::OTHER},
      {"GET", "/api/overlay/version", Route::VERSION},
      {"GET", "/api/overlay/download", Route::DOWNLOAD},
      {"GET", "/room/abc", Route::PAGE},
      {"GET", "/app.js", Route::PAGE},
      {"GET", "/healthz", Route::HEALTH},
      {"GET", "/metrics", Route::METRICS},
      {"GET", "/nothing", Route::OTHER},
      {"POST", "/metrics", Route::OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(route_of(c.method, c.path), c.route) << c.method << " " << c.path;
}

TEST(Metrics, CountsAndHistogramsInTheTextFormat) {
  RequestCounts requests;
  for (int i = 0; i < 3; ++i) requests.count(Route::POLL, 200);
  requests.count(Route::POLL, 429);
  requests.count(Route::PUBLISH, 999);  // not a status: counted as 500
  LatencyHistogram poll;
  // The three values lie well away from the bounds, so the width of a fine bucket cannot move them
  // under another one. 2 ms is over 0.001 and under 0.0025; 30 ms is over 0.025 and under 0.05.
  poll.record(std::uint64_t{50'000});      // 0.05 ms
  poll.record(std::uint64_t{2'000'000});   // 2 ms
  poll.record(std::uint64_t{30'000'000});  // 30 ms
  MetricsReport report;
  report.requests = &requests;
  report.handler = {{"poll", poll.snapshot()}};
  report.store = "redis";
  report.store_up = false;
  report.rooms = 12;
  report.store_errors = 7;
  const std::string text = prometheus_text(report);

  EXPECT_EQ(sample(text, R"(quorvel_dashboard_requests_total{route="poll",status="200"})"), 3);
  EXPECT_EQ(sample(text, R"(quorvel_dashboard_requests_total{route="poll",status="429"})"), 1);
  EXPECT_EQ(sample(text, R"(quorvel_dashboard_requests_total{route="publish",status="500"})"), 1);
  const std::string h = "quorvel_dashboard_request_duration_seconds";
  EXPECT_EQ(sample(text, h + R"(_bucket{route="poll",le="0.0001"})"), 1);
  EXPECT_EQ(sample(text, h + R"(_bucket{route="poll",le="0.001"})"), 1);
  EXPECT_EQ(sample(text, h + R"(_bucket{route="poll",le="0.0025"})"), 2);
  EXPECT_EQ(sample(text, h + R"(_bucket{route="poll",le="0.025"})"), 2);
  EXPECT_EQ(sample(text, h + R"(_bucket{route="poll",le="0.05"})"), 3);
  EXPECT_EQ(sample(text, h + R"(_bucket{route="poll",le="+Inf"})"), 3);
  EXPECT_EQ(sample(text, h + R"(_count{route="poll"})"), 3);
  // 0.05 + 2 + 30 ms is 32.05 ms, printed in seconds.
  EXPECT_NEAR(sample(text, h + R"(_sum{route="poll"})"), 0.03205, 1e-9);
  EXPECT_EQ(sample(text, R"(quorvel_dashboard_store_up{store="redis"})"), 0);
  EXPECT_EQ(sample(text, "quorvel_dashboard_rooms"), 12);
  EXPECT_EQ(sample(text, "quorvel_dashboard_clients"), -1);  // unknown: left out, not shown as 0
  EXPECT_EQ(sample(text, "quorvel_dashboard_store_errors_total"), 7);
  // Every sample line belongs to a family announced by a TYPE line before it.
  std::istringstream in(text);
  std::string line, typed;
  while (std::getline(in, line)) {
    if (line.starts_with("# TYPE ")) {
      // The name starts after the 7 characters of "# TYPE " and runs to the next space.
      typed = line.substr(7, line.find(' ', 7) - 7);
    } else if (!line.starts_with("#")) {
      // A prefix test, because a histogram's samples add _bucket, _count or _sum to the family
      // name.
      EXPECT_TRUE(line.starts_with(typed)) << line;
    }
  }
}

}  // namespace
}  // namespace quorvel::dashboard
