#include "latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace quorvel::dashboard {

// Bucket b >= SUB holds the values whose top SUB_BITS + 1 bits read m (SUB..2*SUB-1) once shifted right by
// `shift`: b = m + shift * SUB. Below 2 * SUB the shift is 0 and the bucket is the value itself.
std::size_t LatencyHistogram::bucket_of(std::uint64_t ns) {
  const int width = static_cast<int>(std::bit_width(ns));
  const int shift = std::max(0, width - (SUB_BITS + 1));
  if (shift > MAX_SHIFT) return BUCKETS - 1;
  return static_cast<std::size_t>(ns >> shift) + static_cast<std::size_t>(shift) * SUB;
}

std::uint64_t LatencyHistogram::lowest(std::size_t bucket) {
  if (bucket < 2 * SUB) return bucket;
  const std::size_t shift = bucket / SUB - 1;
  return static_cast<std::uint64_t>(bucket - shift * SUB) << shift;
}

std::uint64_t LatencyHistogram::highest(std::size_t bucket) {
  if (bucket < 2 * SUB) return bucket;
  const std::size_t shift = bucket / SUB - 1;
  return (static_cast<std::uint64_t>(bucket - shift * SUB + 1) << shift) - 1;
}

void LatencyHistogram::record(std::uint64_t ns) {
  // The maximum first, so a snapshot that counts a value also finds a maximum at least as large.
  std::uint64_t max = max_ns_.load(std::memory_order_relaxed);
  while (ns > max && !max_ns_.compare_exchange_weak(max, ns, std::memory_order_relaxed)) {
  }
  counts_[bucket_of(ns)].fetch_add(1, std::memory_order_relaxed);
  sum_ns_.fetch_add(ns, std::memory_order_relaxed);
}

void LatencyHistogram::record(std::chrono::steady_clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  record(static_cast<std::uint64_t>(std::max<decltype(ns)>(ns, 0)));
}

LatencyHistogram::Snapshot LatencyHistogram::snapshot() const {
  Snapshot s;
  for (std::size_t b = 0; b < BUCKETS; ++b) {
    s.counts[b] = counts_[b].load(std::memory_order_relaxed);
    s.total += s.counts[b];
  }
  s.max_ns = max_ns_.load(std::memory_order_relaxed);
  s.sum_ns = sum_ns_.load(std::memory_order_relaxed);
  return s;
}

std::uint64_t LatencyHistogram::Snapshot::percentile(double p) const {
  if (total == 0) return 0;
  const double wanted = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(total));
  const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(wanted), 1, total);
  std::uint64_t seen = 0;
  for (std::size_t b = 0; b < BUCKETS; ++b) {
    seen += counts[b];
    if (seen >= rank) return b == BUCKETS - 1 ? max_ns : std::min(highest(b), max_ns);
  }
  return max_ns;
}

LatencyHistogram::Snapshot LatencyHistogram::Snapshot::since(const Snapshot& earlier) const {
  Snapshot d;
  std::size_t top = 0;
  for (std::size_t b = 0; b < BUCKETS; ++b) {
    d.counts[b] = counts[b] - std::min(counts[b], earlier.counts[b]);
    d.total += d.counts[b];
    if (d.counts[b] != 0) top = b;
  }
  // The exact maximum of the interval is not kept; the top bucket's largest value bounds it.
  d.sum_ns = sum_ns - std::min(sum_ns, earlier.sum_ns);
  d.max_ns = d.total == 0 ? 0 : (top == BUCKETS - 1 ? max_ns : std::min(highest(top), max_ns));
  return d;
}

std::string describe(const LatencyHistogram::Snapshot& s) {
  const auto ms = [](std::uint64_t ns) { return static_cast<double>(ns) / 1e6; };
  char line[160];
  std::snprintf(line, sizeof line,
                "n %llu  p50 %.3f ms  p90 %.3f ms  p99 %.3f ms  p99.9 %.3f ms  max %.3f ms",
                static_cast<unsigned long long>(s.total), ms(s.percentile(0.50)), ms(s.percentile(0.90)),
                ms(s.percentile(0.99)), ms(s.percentile(0.999)), ms(s.max_ns));
  return line;
}

}  // namespace quorvel::dashboard
