/*
 * Reduces each failure text to a kind by masking its numbers. That kind keys a map of last write
 * times and held repeats, from which admit decides. The shared variant holds its mutex over the
 * clock reading, the decision and the write, so two threads cannot both pass as the first of a
 * kind.
 */
#include "fault/fault_throttle.h"

namespace quorvel {

std::string fault_kind(std::string_view what) {
  std::string kind;
  kind.reserve(what.size());
  for (std::size_t i = 0; i < what.size(); ++i) {
    const bool digit = what[i] >= '0' && what[i] <= '9';
    if (!digit) {
      kind += what[i];
    } else if (i == 0 || what[i - 1] < '0' || what[i - 1] > '9') {
      kind += '#';
    }
  }
  return kind;
}

std::optional<std::string> FaultThrottle::admit(std::string_view what, double now) {
  std::string key = fault_kind(what);
  auto it = kinds_.find(key);
  if (it == kinds_.end()) {
    // Past the cap every new kind shares one slot, so the map stays small whatever the failures say.
    if (kinds_.size() >= FAULT_KINDS_MAX) key = "(other kinds)";
    // The shared slot may already exist, hence the second look-up; the map tops out at 33 entries.
    it = kinds_.find(key);
    if (it == kinds_.end()) {
      kinds_.emplace(std::move(key), Kind{now, 0});
      return std::string(what);
    }
  }
  Kind& kind = it->second;
  // Without the second test, a clock set back from 5000 to 10 would silence the kind until 5600.
  if (now - kind.written_at < FAULT_REPEAT_SECS && now >= kind.written_at) {
    ++kind.held;
    return std::nullopt;
  }
  std::string entry(what);
  if (kind.held > 0) {
    entry += " (and " + std::to_string(kind.held) + " more of this kind since its last entry)";
  }
  kind = Kind{now, 0};
  return entry;
}

SharedFaultThrottle::SharedFaultThrottle(std::function<void(const std::string&)> write,
                                         std::function<double()> now)
    : write_(std::move(write)), now_(std::move(now)) {}

void SharedFaultThrottle::report(const std::string& what) {
  std::lock_guard lock(mutex_);
  // write_ runs under the lock, so it must not call report on the same object.
  if (auto entry = throttle_.admit(what, now_()); entry && write_) write_(*entry);
}

}  // namespace quorvel
