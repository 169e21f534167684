#pragma once
// The pad listener: a background thread "gamepad" that polls the pads 60 times a second, ORs the buttons
// of every pad and posts the names GamepadBindings fires. While no pad answers it only asks the empty
// slots once a second. The pads are read through PadRead: XInput on Windows (gamepad_listener_win32.cpp,
// loaded at run time); elsewhere there is none and the thread ends at once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input/hotkey_listener.h"
#include "input/pad_spec.h"

namespace quorvel {

inline constexpr int PAD_SLOTS = 4;
inline constexpr double PAD_POLL_SECS = 1.0 / 60.0;
// An empty slot is asked again only this often: asking an empty slot is slow on Windows.
inline constexpr double EMPTY_SLOT_RETRY_SECS = 1.0;

// Which slots a poll asks: every slot that answered last time, and an empty one only when it has not
// been asked for EMPTY_SLOT_RETRY_SECS.
class SlotSchedule {
 public:
  bool due(int slot, double now) const;
  void record(int slot, bool answered, double now);
  // How long the thread may sleep after a poll at `now`: one poll period while some pad answers; with
  // every slot empty there is nothing to poll until the first of them is due again, so the thread sleeps
  // until then (never less than one poll period).
  double pause_after(double now) const;

 private:
  struct Slot {
    bool answered = false;
    double asked_at = -1e300;
  };
  Slot slots_[PAD_SLOTS];
};

// Reads one pad slot on the listener's thread: its buttons word, or nothing when no pad answers there.
using PadRead = std::optional<std::uint16_t> (*)(int slot);
// This platform's pads; nothing when it has no way to read them.
PadRead pad_reader();

class GamepadListener {
 public:
  // Parses the bindings at once: masks() and unparsed() are complete when the object exists.
  GamepadListener(const std::vector<Binding>& bindings, PostCommand post);
  ~GamepadListener();
  GamepadListener(const GamepadListener&) = delete;
  GamepadListener& operator=(const GamepadListener&) = delete;

  void start();
  void stop();
  bool join(double timeout);
  const std::vector<std::pair<std::string, std::uint16_t>>& masks() const { return masks_; }
  const std::vector<std::string>& unparsed() const { return unparsed_; }
  // Whether any pad answered at the last poll; false until the first.
  bool connected() const { return shared_->connected.load(); }

  struct Shared {
    explicit Shared(const std::vector<Binding>& bindings) : pad(bindings) {}
    GamepadBindings pad;
    PostCommand post;
    std::atomic<bool> connected{false};
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool stop = false;
    void set_done();
    // Waits up to `secs` for the stop request; true when stopping.
    bool wait_stop(double secs);
  };

 private:
  static void run(const std::shared_ptr<Shared>& shared);
  std::shared_ptr<Shared> shared_;
  std::vector<std::pair<std::string, std::uint16_t>> masks_;
  std::vector<std::string> unparsed_;
  bool started_ = false;
};

}  // namespace quorvel
