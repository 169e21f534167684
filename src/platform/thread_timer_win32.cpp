#include "platform/thread_timer.h"

#include <map>

namespace quorvel {
namespace {

// The timers of this thread by id: a thread timer's callback is told only its id.
thread_local std::map<UINT_PTR, ThreadTimer*> running;

}  // namespace

std::unique_ptr<ThreadTimer> ThreadTimer::start(unsigned period_ms, std::function<void()> tick) {
  const UINT_PTR id = SetTimer(nullptr, 0, period_ms, &ThreadTimer::proc);
  if (id == 0) return nullptr;
  std::unique_ptr<ThreadTimer> timer(new ThreadTimer(id, std::move(tick)));
  running[id] = timer.get();
  return timer;
}

ThreadTimer::~ThreadTimer() {
  KillTimer(nullptr, id_);
  running.erase(id_);
}

void CALLBACK ThreadTimer::proc(HWND, UINT, UINT_PTR id, DWORD) {
  const auto it = running.find(id);
  // A WM_TIMER already queued when its timer was destroyed finds nothing.
  if (it != running.end() && it->second->tick_) it->second->tick_();
}

}  // namespace quorvel
