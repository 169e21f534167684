// The platform-independent half of both listeners: start, stop and the ready and done signals. Each
// platform file supplies the threads' bodies.
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "input/gamepad_listener.h"
#include "input/hotkey_listener.h"

namespace quorvel {

namespace {

auto as_duration(double secs) {
  if (!(secs > 0)) secs = 0;
  if (secs > 1e6) secs = 1e6;
  return std::chrono::duration<double>(secs);
}

template <typename Shared>
bool wait_done(Shared& s, double timeout) {
  std::unique_lock lock(s.mutex);
  return s.cv.wait_for(lock, as_duration(timeout), [&] { return s.done; });
}

}  // namespace

void HotkeyListener::Shared::set_ready() {
  {
    std::lock_guard lock(mutex);
    ready = true;
  }
  cv.notify_all();
}

void HotkeyListener::Shared::set_done() {
  {
    std::lock_guard lock(mutex);
    ready = true;
    done = true;
  }
  cv.notify_all();
}

bool HotkeyListener::Shared::stopping() const {
  std::lock_guard lock(mutex);
  return stop;
}

HotkeyListener::HotkeyListener(std::vector<Binding> bindings, PostCommand post, FocusProbe focus)
    : shared_(std::make_shared<Shared>()) {
  shared_->bindings = std::move(bindings);
  shared_->post = std::move(post);
  shared_->probe = std::move(focus);
}

HotkeyListener::~HotkeyListener() {
  stop();
}

void HotkeyListener::start() {
  if (started_) return;
  started_ = true;
  std::thread([s = shared_] {
    run(s);
    s->set_done();
  }).detach();
}

bool HotkeyListener::wait_ready(double timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->cv.wait_for(lock, as_duration(timeout), [&] { return shared_->ready; });
}

void HotkeyListener::stop() {
  std::function<void()> wake;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    wake = shared_->wake;
  }
  shared_->cv.notify_all();
  if (wake) wake();
}

bool HotkeyListener::join(double timeout) {
  return !started_ || wait_done(*shared_, timeout);
}

std::vector<std::string> HotkeyListener::failed() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->failed;
}

FocusState HotkeyListener::focus() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->focus;
}

bool SlotSchedule::due(int slot, double now) const {
  const Slot& s = slots_[slot];
  return s.answered || now - s.asked_at >= EMPTY_SLOT_RETRY_SECS;
}

void SlotSchedule::record(int slot, bool answered, double now) {
  slots_[slot].answered = answered;
  slots_[slot].asked_at = now;
}

double SlotSchedule::pause_after(double now) const {
  double next = 1e300;
  for (const Slot& s : slots_) {
    if (s.answered) return PAD_POLL_SECS;
    next = std::min(next, s.asked_at + EMPTY_SLOT_RETRY_SECS);
  }
  return std::max(PAD_POLL_SECS, next - now);
}

void GamepadListener::Shared::set_done() {
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  cv.notify_all();
}

bool GamepadListener::Shared::wait_stop(double secs) {
  std::unique_lock lock(mutex);
  return cv.wait_for(lock, as_duration(secs), [&] { return stop; });
}

void GamepadListener::run(const std::shared_ptr<Shared>& shared) {
  const PadRead read = pad_reader();
  if (!read) return;
  SlotSchedule schedule;
  while (true) {
    const double now = steady_seconds();
    std::uint16_t buttons = 0;
    bool seen = false;
    for (int slot = 0; slot < PAD_SLOTS; ++slot) {
      if (!schedule.due(slot, now)) continue;
      const std::optional<std::uint16_t> pad = read(slot);
      schedule.record(slot, pad.has_value(), now);
      if (pad) {
        seen = true;
        buttons = static_cast<std::uint16_t>(buttons | *pad);
      }
    }
    shared->connected.store(seen);
    for (const std::string& name : shared->pad.poll_once(buttons, now)) shared->post(name);
    if (shared->wait_stop(schedule.pause_after(steady_seconds()))) return;
  }
}

GamepadListener::GamepadListener(const std::vector<Binding>& bindings, PostCommand post)
    : shared_(std::make_shared<Shared>(bindings)) {
  shared_->post = std::move(post);
  masks_ = shared_->pad.masks();
  unparsed_ = shared_->pad.unparsed();
}

GamepadListener::~GamepadListener() {
  stop();
}

void GamepadListener::start() {
  if (started_) return;
  started_ = true;
  std::thread([s = shared_] {
    if (!s->pad.masks().empty()) run(s);
    s->set_done();
  }).detach();
}

void GamepadListener::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->cv.notify_all();
}

bool GamepadListener::join(double timeout) {
  return !started_ || wait_done(*shared_, timeout);
}

}  // namespace quorvel
