/*
 * Turns request and latency counts into the text a Prometheus server scrapes. A request is classed
 * by route_of and tallied by RequestCounts::count, whose table of atomics is shared between
 * threads. For a scrape, prometheus_text walks a MetricsReport, reads the table through snapshot
 * and hands each latency snapshot to histogram, appending everything to one string. Each family's
 * HELP and TYPE lines go out ahead of its samples.
 */
#include "metrics.h"

#include <cstdio>

namespace quorvel::dashboard {
namespace {

// Appends one labelled series of a histogram; the caller writes the HELP and TYPE lines first,
// once per family. Labels go in unescaped, so they must already be valid label text.
void histogram(std::string& out, const char* name, const std::string& labels,
               const LatencyHistogram::Snapshot& s) {
  // Without labels, le stands alone in its braces, and _count and _sum get no braces at all.
  const std::string sep = labels.empty() ? "" : ",";
  const std::string own = labels.empty() ? "" : "{" + labels + "}";
  char number[64];
  std::size_t b = 0;
  std::uint64_t below = 0;
  // Prometheus buckets are cumulative, so b and below carry over from bound to bound, which needs
  // BUCKET_BOUNDS in ascending order. With values of 0.05, 2 and 30 ms, le="0.001" shows 1,
  // le="0.0025" shows 2 and le="0.05" shows 3.
  for (const double bound : BUCKET_BOUNDS) {
    const auto bound_ns = static_cast<std::uint64_t>(bound * 1e9);
    while (b < LatencyHistogram::BUCKETS && LatencyHistogram::highest(b) <= bound_ns) below += s.counts[b++];
    std::snprintf(number, sizeof number, "le=\"%g\"} %llu\n", bound, static_cast<unsigned long long>(below));
    out += std::string(name) + "_bucket{" + labels + sep + number;
  }
  // The total rather than below: a value over the last bound of 2.5 s is in none of the buckets
  // above, yet +Inf must equal _count.
  std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(s.total));
  out += std::string(name) + "_bucket{" + labels + sep + "le=\"+Inf\"} " + number + "\n";
  out += std::string(name) + "_count" + own + " " + number + "\n";
  std::snprintf(number, sizeof number, "%.9f", static_cast<double>(s.sum_ns) / 1e9);
  out += std::string(name) + "_sum" + own + " " + number + "\n";
}

}  // namespace

const char* route_name(Route route) {
  // Indexed by the enum's value, so a new route needs its name at the same position here.
  static constexpr std::array<const char*, ROUTE_COUNT> names = {
      "poll", "publish", "version", "download", "catalogue", "page", "healthz", "metrics", "other"};
  return names[static_cast<std::size_t>(route)];
}

Route route_of(std::string_view method, std::string_view path) {
  // Tested ahead of the GET check because these paths also take POST.
  if (path.starts_with("/api/timer-sync/")) {
    return method == "POST" ? Route::PUBLISH : method == "GET" ? Route::POLL : Route::OTHER;
  }
  if (method != "GET") return Route::OTHER;
  if (path == "/api/overlay/version") return Route::VERSION;
  if (path == "/api/overlay/download") return Route::DOWNLOAD;
  if (path == "/api/catalogue") return Route::CATALOGUE;
  if (path == "/" || path.starts_with("/room/") || path == "/app.js" || path == "/style.css")
    return Route::PAGE;
  if (path == "/healthz") return Route::HEALTH;
  if (path == "/metrics") return Route::METRICS;
  return Route::OTHER;
}

void RequestCounts::count(Route route, int status) {
  // 999 becomes 500 and lands in slot 400; without this the index below would leave the array.
  if (status < LOWEST || status >= LOWEST + STATUSES) status = 500;
  // Relaxed is enough: each count stands alone and orders no other memory.
  counts_[static_cast<std::size_t>(route)][static_cast<std::size_t>(status - LOWEST)].fetch_add(
      1, std::memory_order_relaxed);
}

std::vector<std::tuple<Route, int, std::uint64_t>> RequestCounts::snapshot() const {
  std::vector<std::tuple<Route, int, std::uint64_t>> out;
  // Cells are read one by one while requests may still be counted, so the result is no single
  // instant. It is ordered by route, then by status.
  for (std::size_t r = 0; r < ROUTE_COUNT; ++r) {
    for (std::size_t s = 0; s < STATUSES; ++s) {
      const auto n = counts_[r][s].load(std::memory_order_relaxed);
      if (n != 0) out.emplace_back(static_cast<Route>(r), static_cast<int>(s) + LOWEST, n);
    }
  }
  return out;
}

std::string prometheus_text(const MetricsReport& report) {
  std::string out;
  // snprintf cuts longer text at 255 characters, final newline included, so a help text added
  // below must leave room for its sample line.
  char line[256];
  out +=
      "# HELP quorvel_dashboard_requests_total Requests answered, by route and status.\n"
      "# TYPE quorvel_dashboard_requests_total counter\n";
  if (report.requests != nullptr) {
    for (const auto& [route, status, n] : report.requests->snapshot()) {
      std::snprintf(line, sizeof line, "quorvel_dashboard_requests_total{route=\"%s\",status=\"%d\"} %llu\n",
                    route_name(route), status, static_cast<unsigned long long>(n));
      out += line;
    }
  }
  out +=
      "# HELP quorvel_dashboard_request_duration_seconds Time from a request reaching its handler to its "
      "answer.\n# TYPE quorvel_dashboard_request_duration_seconds histogram\n";
  for (const auto& [route, snapshot] : report.handler) {
    histogram(out, "quorvel_dashboard_request_duration_seconds", std::string("route=\"") + route + "\"",
              snapshot);
  }
  out +=
      "# HELP quorvel_dashboard_queue_wait_seconds Time from a connection being accepted to a worker "
      "taking it up.\n# TYPE quorvel_dashboard_queue_wait_seconds histogram\n";
  histogram(out, "quorvel_dashboard_queue_wait_seconds", {}, report.queued);
  std::snprintf(line, sizeof line,
                "# HELP quorvel_dashboard_store_up Whether the room store answers (1) or not (0).\n"
                "# TYPE quorvel_dashboard_store_up gauge\nquorvel_dashboard_store_up{store=\"%s\"} %d\n",
                report.store, report.store_up ? 1 : 0);
  out += line;
  const auto gauge = [&](const char* name, const char* help, const std::optional<std::size_t>& value) {
    // An unknown value drops the whole family, HELP and TYPE included.
    if (!value) return;
    std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s gauge\n%s %zu\n", name, help, name, name,
                  *value);
    out += line;
  };
  gauge("quorvel_dashboard_rooms", "Rooms in use (a request in the last 10 minutes).", report.rooms);
  gauge("quorvel_dashboard_clients", "Clients present in a room's roster (heard from in the last 5 s).",
        report.clients);
  std::snprintf(
      line, sizeof line,
      "# HELP quorvel_dashboard_store_errors_total Room store commands that failed (Redis unreachable, "
      "lost or refusing).\n# TYPE quorvel_dashboard_store_errors_total counter\n"
      "quorvel_dashboard_store_errors_total %llu\n",
      static_cast<unsigned long long>(report.store_errors));
  out += line;
  return out;
}

}  // namespace quorvel::dashboard
