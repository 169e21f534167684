#pragma once
// A repeating timer of the thread that starts it, with no window: the thread's message loop runs it,
// and so do the modal loops of menus and window moves, which dispatch its WM_TIMER to the callback that
// the message carries. Windows only.

#include <windows.h>

#include <functional>
#include <memory>

namespace quorvel {

class ThreadTimer {
 public:
  // Calls `tick` every `period_ms` on this thread until the timer is destroyed; nothing when Windows
  // has no timer left to give. A timer is not destroyed from inside its own tick.
  static std::unique_ptr<ThreadTimer> start(unsigned period_ms, std::function<void()> tick);
  ~ThreadTimer();
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

 private:
  ThreadTimer(UINT_PTR id, std::function<void()> tick) : id_(id), tick_(std::move(tick)) {}
  static void CALLBACK proc(HWND, UINT, UINT_PTR id, DWORD);

  UINT_PTR id_;
  std::function<void()> tick_;
};

}  // namespace quorvel
