#pragma once
// A fixed latency histogram for the dashboard's own timing: recording is a couple of relaxed atomic
// increments (no lock, no allocation), so it can stay on for every request without distorting what it
// measures. Values are nanoseconds; buckets are exact below 64 ns and 1/32 of their value wide above
// (about 3 % resolution), up to about 68 s (longer values land in the last bucket; the maximum is kept
// exactly).

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel::dashboard {

class LatencyHistogram {
 public:
  static constexpr int SUB_BITS = 5;  // 32 buckets per power of two
  static constexpr std::size_t SUB = std::size_t{1} << SUB_BITS;
  static constexpr int MAX_SHIFT = 30;  // values up to 2^(SUB_BITS + 1 + MAX_SHIFT) - 1 ns
  static constexpr std::size_t BUCKETS = SUB + (MAX_SHIFT + 1) * SUB;

  // The bucket a value falls in, and the smallest and largest value of a bucket.
  static std::size_t bucket_of(std::uint64_t ns);
  static std::uint64_t lowest(std::size_t bucket);
  static std::uint64_t highest(std::size_t bucket);

  void record(std::uint64_t ns);
  void record(std::chrono::steady_clock::duration d);

  // A copy of the counts; counts recorded meanwhile may or may not be in it.
  struct Snapshot {
    std::array<std::uint64_t, BUCKETS> counts{};
    std::uint64_t total = 0;
    std::uint64_t max_ns = 0;
    std::uint64_t sum_ns = 0;  // of every value recorded

    // The value below or at which fraction p (0..1) of the recorded values lie: the largest value of the
    // bucket holding the ceil(p * total)-th smallest value, never above the largest value recorded. 0
    // when empty.
    std::uint64_t percentile(double p) const;
    // The counts recorded since `earlier` (a snapshot of the same histogram); the maximum is this one's.
    Snapshot since(const Snapshot& earlier) const;
  };
  Snapshot snapshot() const;

 private:
  std::array<std::atomic<std::uint64_t>, BUCKETS> counts_{};
  std::atomic<std::uint64_t> max_ns_{0};
  std::atomic<std::uint64_t> sum_ns_{0};
};

// "n 1234  p50 0.012 ms  p90 ...  p99 ...  p99.9 ...  max ..." for a log line.
std::string describe(const LatencyHistogram::Snapshot& s);

}  // namespace quorvel::dashboard
