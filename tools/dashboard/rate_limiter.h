#pragma once
// The per-address request limit: a token bucket per client address, refilled at `rate` a second up to
// `burst`. An overlay polls once a second and publishes now and then, a timers page about the same, so a
// few players behind one address stay far below a limit of tens a second while one address flooding the
// dashboard is answered 429 at once. Addresses quiet for a minute are forgotten; the table holds at most
// MAX_ADDRESSES (beyond that, new addresses are served unlimited until quiet ones are forgotten, rather
// than the table growing without bound). Thread-safe.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quorvel::dashboard {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t MAX_ADDRESSES = 100000;

  // rate <= 0: no limit.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  // Whether a request from `address` at `now` may be served (and, if so, counts it).
  bool allow(const std::string& address, Clock::time_point now);

  std::size_t tracked() const;

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  void forget_quiet_locked(Clock::time_point now);

  const double rate_, burst_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_sweep_{};
};

}  // namespace quorvel::dashboard
