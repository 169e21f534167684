/*
 * Each request settles its address's bucket for the time passed, then takes a token or is refused;
 * no timer runs.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace quorvel::dashboard {
namespace {
constexpr auto QUIET = std::chrono::seconds(60);
}

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  // Swept before the lookup, so that forgotten addresses make room for a new one.
  if (now - last_sweep_ >= QUIET) forget_quiet_locked(now);
  auto it = buckets_.find(address);
  if (it == buckets_.end()) {
    if (buckets_.size() >= MAX_ADDRESSES) return true;
    it = buckets_.emplace(address, Bucket{burst_, now}).first;
  }
  Bucket& b = it->second;
  const double elapsed = std::chrono::duration<double>(now - b.last).count();
  // A now older than the last one neither drains the bucket nor turns its time back.
  if (elapsed > 0) {
    b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
    b.last = now;
  }
  // A refusal costs no token.
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RateLimiter::forget_quiet_locked(Clock::time_point now) {
  last_sweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) { return now - entry.second.last >= QUIET; });
}

std::size_t RateLimiter::tracked() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace quorvel::dashboard
