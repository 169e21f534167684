/*
 * Checks the histogram's bucket arithmetic, its percentiles and the difference of two snapshots,
 * using fixed nanosecond values so that no result depends on timing. The bucket test comes first
 * because percentiles are read off bucket edges and are only as good as that mapping.
 */
#include "latency_histogram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dashboard {
namespace {

using H = LatencyHistogram;

// Walks the buckets in order: both edges must map back to their bucket, and each bucket must start
// right after the one before. Bucket 64, for example, holds 64 and 65, a width of 2, which is
// exactly 64 / 32.
TEST(LatencyHistogram, BucketsTileTheRangeWithoutGapsOrOverlap) {
  for (std::size_t b = 0; b < H::BUCKETS; ++b) {
    ASSERT_LE(H::lowest(b), H::highest(b)) << b;
    ASSERT_EQ(H::bucket_of(H::lowest(b)), b) << b;
    ASSERT_EQ(H::bucket_of(H::highest(b)), b) << b;
    if (b + 1 < H::BUCKETS) {
      ASSERT_EQ(H::highest(b) + 1, H::lowest(b + 1)) << b;
    }
    // A bucket is at most 1/32 of its values wide (exact below 64 ns).
    ASSERT_LE(H::highest(b) - H::lowest(b) + 1, std::max<std::uint64_t>(1, H::lowest(b) / H::SUB)) << b;
  }
  // Needs a shift of 35, above MAX_SHIFT, so it is clamped to the last bucket instead of indexing
  // past the array.
  EXPECT_EQ(H::bucket_of(std::uint64_t{1} << 40), H::BUCKETS - 1);
  EXPECT_EQ(H::bucket_of(~std::uint64_t{0}), H::BUCKETS - 1);
}

TEST(LatencyHistogram, PercentilesOfKnownSets) {
  std::vector<std::uint64_t> one_to_hundred;
  for (std::uint64_t v = 1; v <= 100; ++v) one_to_hundred.push_back(v);
  // With 1000 values, p99 has rank 990, the last fast one, and p99.1 already falls among the slow
  // ones.
  std::vector<std::uint64_t> mostly_fast(990, 100'000);  // 990 polls of 0.1 ms, 10 of 5 ms
  mostly_fast.insert(mostly_fast.end(), 10, 5'000'000);
  static const std::uint64_t huge = std::uint64_t{1} << 40;

  // Ranges allow for bucket width: 90 shares a bucket with 91, so p90 may report 91.
  static const struct {
    const char* what;
    const std::vector<std::uint64_t>* values;
    double p;
    std::uint64_t low, high;  // the answer lies in [low, high]
  } cases[] = {
      {"1..100 median is exact below 64", &one_to_hundred, 0.50, 50, 50},
      {"1..100 p0 is the smallest", &one_to_hundred, 0.0, 1, 1},
      {"1..100 p90 reports its bucket's top", &one_to_hundred, 0.90, 90, 91},
      {"1..100 p99", &one_to_hundred, 0.99, 99, 99},
      {"1..100 p100 is the maximum, not its bucket's top", &one_to_hundred, 1.0, 100, 100},
      {"p99 of 990 fast and 10 slow is fast", &mostly_fast, 0.99, 100'000, 103'200},
      {"p99.1 of 990 fast and 10 slow is slow", &mostly_fast, 0.991, 5'000'000, 5'000'000},
      {"p50 of 990 fast and 10 slow", &mostly_fast, 0.50, 100'000, 103'200},
  };
  for (const auto& c : cases) {
    H h;
    for (const std::uint64_t v : *c.values) h.record(v);
    const auto s = h.snapshot();
    EXPECT_EQ(s.total, c.values->size()) << c.what;
    const std::uint64_t got = s.percentile(c.p);
    EXPECT_GE(got, c.low) << c.what;
    EXPECT_LE(got, c.high) << c.what;
  }

  H beyond;
  beyond.record(huge);
  // The small value makes the percentile walk the buckets to the last one, where it returns the
  // exact maximum.
  beyond.record(7);
  EXPECT_EQ(beyond.snapshot().percentile(1.0), huge) << "a value past the last bucket reports itself";
  EXPECT_EQ(H().snapshot().percentile(0.99), 0u) << "empty";
}

TEST(LatencyHistogram, SinceCountsOnlyTheLaterValues) {
  H h;
  for (int i = 0; i < 100; ++i) h.record(std::uint64_t{9'000'000});
  const auto first = h.snapshot();
  // Shorter than the earlier values, so a maximum copied from the whole histogram would show up as
  // 9 ms.
  for (int i = 0; i < 50; ++i) h.record(std::uint64_t{40});
  const auto later = h.snapshot().since(first);
  EXPECT_EQ(later.total, 50u);
  EXPECT_EQ(later.percentile(0.99), 40u);
  EXPECT_EQ(later.max_ns, 40u) << "the earlier 9 ms values are not this interval's maximum";
  EXPECT_EQ(h.snapshot().since(h.snapshot()).total, 0u);
  EXPECT_EQ(h.snapshot().since(h.snapshot()).max_ns, 0u);
  EXPECT_NE(describe(h.snapshot()).find("n 150 "), std::string::npos) << describe(h.snapshot());
}

}  // namespace
}  // namespace quorvel::dashboard
