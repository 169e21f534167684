#pragma once
// Which of a stream of caught failures reach the error log. A fault that repeats every frame (five times
// a second) would otherwise write some eighteen thousand entries an hour: the first failure of a kind is
// written at once, its repeats are only counted, and the count goes out with the next failure of that
// kind that comes FAULT_REPEAT_SECS or more after the last entry. So a kind writes at most one entry per
// FAULT_REPEAT_SECS, and at most FAULT_KINDS_MAX kinds are told apart.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr double FAULT_REPEAT_SECS = 600.0;
inline constexpr std::size_t FAULT_KINDS_MAX = 32;

// The kind of a failure: its text with every run of digits written as "#", so "game area 9000x5062" and
// "game area 9100x5118" are one kind.
std::string fault_kind(std::string_view what);

class FaultThrottle {
 public:
  // The entry to write for a failure at wall-clock time `now`, or nothing for a repeat held back.
  std::optional<std::string> admit(std::string_view what, double now);

 private:
  struct Kind {
    double written_at = 0;
    long held = 0;
  };
  std::map<std::string, Kind, std::less<>> kinds_;
};

// A FaultThrottle in front of a log, for failures reported from several threads (the room's workers,
// the settings file's retries): a dashboard that stays down writes one entry per kind of failure, not one
// per poll. What the throttle lets through goes to `write`; `now` gives wall-clock seconds.
class SharedFaultThrottle {
 public:
  SharedFaultThrottle(std::function<void(const std::string&)> write, std::function<double()> now);
  void report(const std::string& what);

 private:
  std::mutex mutex_;
  FaultThrottle throttle_;
  std::function<void(const std::string&)> write_;
  std::function<double()> now_;
};

}  // namespace quorvel
