#include "app/command_queue.h"

namespace quorvel {

void CommandQueue::put(std::string name) {
  std::lock_guard lock(mutex_);
  names_.push_back(std::move(name));
}

std::optional<std::string> CommandQueue::try_take() {
  std::lock_guard lock(mutex_);
  if (names_.empty()) return std::nullopt;
  std::string name = std::move(names_.front());
  names_.pop_front();
  return name;
}

}  // namespace quorvel
