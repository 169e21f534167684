/*
 * Drives the limiter with made-up times instead of a real clock, so refills are exact and nothing
 * sleeps.
 */
#include "rate_limiter.h"

#include <gtest/gtest.h>

namespace quorvel::dashboard {
namespace {

using std::chrono::milliseconds;

TEST(RateLimiter, AnAddressGetsItsBurstThenItsRateAndOthersAreUntouched) {
  RateLimiter limiter(10, 20);
  // An hour past the clock's zero.
  const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  int served = 0;
  for (int i = 0; i < 50; ++i) served += limiter.allow("10.0.0.1", t0);
  EXPECT_EQ(served, 20);
  EXPECT_TRUE(limiter.allow("10.0.0.2", t0));                      // another address has its own bucket
  // At 10 tokens a second, 50 ms add 0.5, which is too little; the refusal keeps it, and the next
  // 50 ms complete the token.
  EXPECT_FALSE(limiter.allow("10.0.0.1", t0 + milliseconds(50)));  // half a token
  EXPECT_TRUE(limiter.allow("10.0.0.1", t0 + milliseconds(100)));
  // A long pause refills to the burst, never beyond.
  served = 0;
  for (int i = 0; i < 50; ++i) served += limiter.allow("10.0.0.1", t0 + std::chrono::seconds(30));
  EXPECT_EQ(served, 20);
}

TEST(RateLimiter, QuietAddressesAreForgottenAndNoLimitServesAll) {
  RateLimiter limiter(1, 2);
  const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 100; ++i) limiter.allow("192.0.2." + std::to_string(i), t0);
  EXPECT_EQ(limiter.tracked(), 100u);
  // Two minutes later this call sweeps out all 100 addresses, then adds its own.
  limiter.allow("198.51.100.1", t0 + std::chrono::minutes(2));
  EXPECT_EQ(limiter.tracked(), 1u);

  RateLimiter none(0, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(none.allow("10.0.0.1", t0));
  // Without a limit, allow returns before it touches the table.
  EXPECT_EQ(none.tracked(), 0u);
}

}  // namespace
}  // namespace quorvel::dashboard
