#pragma once
// The queue of command names from the keyboard and pad listeners to the frame: any number of producer
// threads, one consumer (the GUI thread) that never waits.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel {

class CommandQueue {
 public:
  void put(std::string name);
  // The oldest name, or nothing when the queue is empty; never blocks on an empty queue.
  std::optional<std::string> try_take();

 private:
  std::mutex mutex_;
  std::deque<std::string> names_;
};

}  // namespace quorvel
