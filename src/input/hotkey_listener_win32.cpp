// The keyboard listener on Windows: RegisterHotKey without a window on the listener's own thread (Windows
// ties such hotkeys to the registering thread), the thread asleep on its message queue until a hotkey, a
// foreground change or the stop arrives, and a pressed key's hold watched every 10 ms through
// GetAsyncKeyState. With a focus probe, the keys are taken and let go as the window in front changes: an
// out-of-context foreground hook on the same thread says so at once where Windows sends its events, and a
// look at the foreground window four times a second catches the change where none come (Wine sends none).
// Every registration is undone on the same thread.
#include "input/hotkey_listener.h"

#include "base/clock.h"
#include "input/key_spec.h"
#include "platform/win32_handles.h"

#include <windows.h>

#include <map>

namespace quorvel {

static_assert(KEY_MOD_ALT == MOD_ALT && KEY_MOD_CONTROL == MOD_CONTROL && KEY_MOD_SHIFT == MOD_SHIFT &&
              KEY_MOD_WIN == MOD_WIN);

namespace {

// How often the listener compares the foreground window with the one it last looked at.
constexpr DWORD FRONT_POLL_MS = 250;

struct Held {
  unsigned vk = 0;
  double pressed_at = 0;
  bool sent = false;
};

// The listener's hotkeys, taken and let go as a whole on the thread that owns them; let go on
// destruction.
class Registrations {
 public:
  explicit Registrations(const std::vector<Binding>& bindings) : bindings_(bindings) {}
  ~Registrations() { release(); }
  Registrations(const Registrations&) = delete;
  Registrations& operator=(const Registrations&) = delete;

  // Registers every binding, numbered from 1 in binding order; returns the failure entries.
  std::vector<std::string> take() {
    std::vector<std::string> failed;
    int id = 0;
    for (const auto& [name, spec] : bindings_) {
      ++id;
      if (spec.empty()) continue;
      auto key = parse_hotkey(spec);
      if (!key) {
        failed.push_back(name + " (" + spec + ": not a key)");
        continue;
      }
      if (RegisterHotKey(nullptr, id, key->modifiers | MOD_NOREPEAT, key->vk)) {
        names_[id] = name;
        key_of_[name] = key->vk;
      } else {
        failed.push_back(name + " (" + spec + ": in use)");
      }
    }
    taken_ = true;
    return failed;
  }
  void release() {
    for (const auto& [id, name] : names_) UnregisterHotKey(nullptr, id);
    names_.clear();
    taken_ = false;
  }
  bool taken() const { return taken_; }
  // The command of a registered id, or null.
  const std::string* command(WPARAM id) const {
    auto it = names_.find(static_cast<int>(id));
    return it == names_.end() ? nullptr : &it->second;
  }
  unsigned key_of(const std::string& command) const { return key_of_.at(command); }

 private:
  const std::vector<Binding>& bindings_;
  std::map<int, std::string> names_;
  std::map<std::string, unsigned> key_of_;
  bool taken_ = false;
};

// Set by the foreground hook, which Windows calls on the thread that set it while that thread waits for
// or takes messages.
thread_local bool t_foreground_changed = false;

void CALLBACK on_foreground(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  t_foreground_changed = true;
}

FocusState look(const FocusProbe& probe) {
  try {
    return probe();
  } catch (...) {
    return {};  // a look that fails counts as no game: the keys are held, as without a probe
  }
}

// Registers every key and shares the ones that failed, for the status line.
void take_keys(Registrations& reg, HotkeyListener::Shared& shared) {
  std::vector<std::string> failed = reg.take();
  std::lock_guard lock(shared.mutex);
  shared.failed = std::move(failed);
}

// The keys are held while the game or a window of ours is in front, and let go (with any press still
// becoming a hold) otherwise. What is in front is shared for the status line.
void follow_front(Registrations& reg, HotkeyListener::Shared& shared, std::map<std::string, Held>& held) {
  const FocusState focus = look(shared.probe);
  {
    std::lock_guard lock(shared.mutex);
    shared.focus = focus;
  }
  const bool wanted = hotkeys_wanted(focus);
  if (wanted && !reg.taken()) {
    take_keys(reg, shared);
  } else if (!wanted && reg.taken()) {
    reg.release();
    held.clear();
  }
}

// Posts the hold of each pressed key once it has been held long enough. A released key is done with; so
// is a held one once its hold was sent (MOD_NOREPEAT: the next hotkey message for it is the next press).
void post_holds(std::map<std::string, Held>& held, HotkeyListener::Shared& shared) {
  const double now = steady_seconds();
  for (auto it = held.begin(); it != held.end();) {
    const bool down = (GetAsyncKeyState(static_cast<int>(it->second.vk)) & 0x8000) != 0;
    if (should_fire_hold(down, it->second.pressed_at, now, it->second.sent)) {
      shared.post(it->first + "_hold");
      it->second.sent = true;
    }
    if (!down || it->second.sent) {
      it = held.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void HotkeyListener::run(const std::shared_ptr<Shared>& shared) {
  // Makes sure this thread has a message queue before anything is posted to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);

  // Without a probe the keys are held for the whole run. A hook that cannot be set leaves the polling.
  const bool follow = static_cast<bool>(shared->probe);
  ScopedWinEventHook hook;
  if (follow) {
    hook.reset(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_foreground, 0, 0,
                               WINEVENT_OUTOFCONTEXT));
  }
  t_foreground_changed = follow;  // the first look comes right after start-up's registration
  HWND last_front = nullptr;

  // Every key is registered at start-up, whatever is in front, so the status line names the keys that
  // are taken; the first look may let them go at once.
  Registrations reg(shared->bindings);
  take_keys(reg, *shared);
  {
    // stop() posts a null message, which ends the wait below.
    const DWORD self = GetCurrentThreadId();
    std::lock_guard lock(shared->mutex);
    shared->wake = [self] { PostThreadMessageW(self, WM_NULL, 0, 0); };
  }
  shared->set_ready();

  std::map<std::string, Held> held;
  double next_look = 0;
  while (!shared->stopping()) {
    // Nothing to watch: sleep until a message or a foreground change arrives. While a pressed key may
    // still become a hold, look at it every 10 ms so the hold is noticed promptly.
    DWORD wait = INFINITE;
    if (!held.empty()) {
      wait = 10;
    } else if (follow) {
      wait = FRONT_POLL_MS;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_HOTKEY) continue;
      if (const std::string* name = reg.command(msg.wParam)) {
        shared->post(*name);
        held[*name] = Held{reg.key_of(*name), steady_seconds(), false};
      }
    }
    // A look when the foreground changed, and while the keys are let go now and then, since the game may
    // close without the foreground changing.
    HWND front = follow ? GetForegroundWindow() : nullptr;
    if (follow &&
        (t_foreground_changed || front != last_front || (!reg.taken() && steady_seconds() >= next_look))) {
      t_foreground_changed = false;
      last_front = front;
      follow_front(reg, *shared, held);
      next_look = steady_seconds() + GAME_RECHECK_SECS;
    }
    if (!held.empty()) post_holds(held, *shared);
  }
  std::lock_guard lock(shared->mutex);
  shared->wake = nullptr;
}

}  // namespace quorvel
