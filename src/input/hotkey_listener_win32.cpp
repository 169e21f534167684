// The keyboard listener on Windows: RegisterHotKey without a window on the listener's own thread (Windows
// ties such hotkeys to the registering thread), the thread asleep on its message queue until a hotkey or
// the stop arrives, and a pressed key's hold watched every 10 ms through GetAsyncKeyState. Every
// registration is undone on the same thread when the loop ends.
#include "input/hotkey_listener.h"

#include "base/clock.h"
#include "input/key_spec.h"

#include <windows.h>

#include <map>

namespace quorvel {

static_assert(KEY_MOD_ALT == MOD_ALT && KEY_MOD_CONTROL == MOD_CONTROL && KEY_MOD_SHIFT == MOD_SHIFT &&
              KEY_MOD_WIN == MOD_WIN);

namespace {

struct Held {
  unsigned vk = 0;
  double pressed_at = 0;
  bool sent = false;
};

// Unregisters every id on destruction, on the thread that registered them.
struct Registrations {
  std::map<int, std::string> names;
  ~Registrations() {
    for (const auto& [id, name] : names) UnregisterHotKey(nullptr, id);
  }
};

}  // namespace

void HotkeyListener::run(const std::shared_ptr<Shared>& shared) {
  // Makes sure this thread has a message queue before anything is posted to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);

  Registrations reg;
  std::map<std::string, unsigned> key_of;
  std::vector<std::string> failed;
  int id = 0;
  for (const auto& [name, spec] : shared->bindings) {
    ++id;
    if (spec.empty()) continue;
    auto key = parse_hotkey(spec);
    if (!key) {
      failed.push_back(name + " (" + spec + ": not a key)");
      continue;
    }
    if (RegisterHotKey(nullptr, id, key->modifiers | MOD_NOREPEAT, key->vk)) {
      reg.names[id] = name;
      key_of[name] = key->vk;
    } else {
      failed.push_back(name + " (" + spec + ": in use)");
    }
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->failed = std::move(failed);
  }
  {
    // stop() posts a null message, which ends the wait below.
    const DWORD self = GetCurrentThreadId();
    std::lock_guard lock(shared->mutex);
    shared->wake = [self] { PostThreadMessageW(self, WM_NULL, 0, 0); };
  }
  shared->set_ready();

  std::map<std::string, Held> held;
  while (!shared->stopping()) {
    // Nothing to watch: sleep until a message arrives (a hotkey, or stop's wake-up). While a pressed key may
    // still become a hold, look at it every 10 ms so the hold is noticed promptly.
    MsgWaitForMultipleObjectsEx(0, nullptr, held.empty() ? INFINITE : 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_HOTKEY) continue;
      auto it = reg.names.find(static_cast<int>(msg.wParam));
      if (it != reg.names.end()) {
        shared->post(it->second);
        held[it->second] = Held{key_of[it->second], steady_seconds(), false};
      }
    }
    if (held.empty()) continue;
    double now = steady_seconds();
    for (auto it = held.begin(); it != held.end();) {
      bool down = (GetAsyncKeyState(static_cast<int>(it->second.vk)) & 0x8000) != 0;
      if (should_fire_hold(down, it->second.pressed_at, now, it->second.sent)) {
        shared->post(it->first + "_hold");
        it->second.sent = true;
      }
      // A released key is done with; so is a held one once its hold was sent (MOD_NOREPEAT: the next
      // hotkey message for it is the next press).
      if (!down || it->second.sent) {
        it = held.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::lock_guard lock(shared->mutex);
  shared->wake = nullptr;
}

}  // namespace quorvel
