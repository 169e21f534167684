#pragma once
// The frame loop's mutable record. Owned and used by the GUI thread, except `update`, which the version
// check writes from its own thread and which is therefore exchanged whole under its own lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "display/hud/hud_compose.h"
#include "input/gamepad_listener.h"
#include "input/hotkey_listener.h"
#include "settings/settings_window.h"

namespace quorvel {

// A text replaced whole under a lock, absent until first written.
class GuardedText {
 public:
  void set(std::string value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> value_;
};

// The keyboard and pad listeners in use; a settings save replaces both.
struct ListenerRef {
  std::shared_ptr<HotkeyListener> hotkeys;
  std::shared_ptr<GamepadListener> pad;
};

struct AppState {
  bool hidden = false;
  double last_poll = 0;
  double map_armed_at = 0;
  // The settings window, once opened; it may since have been closed (SettingsWindow::exists).
  std::shared_ptr<SettingsWindow> settings;
  ListenerRef listener_ref;
  // Screen reading of the HUD style.
  double last_clock_poll = 0;
  SyncState sync_state = SyncState::none;
  double last_synced_at = 0;
  double no_clock_since = 0;
  // A clock was read since the match started: only then does a clock that goes away end the match.
  bool clock_read_in_match = false;
  double last_map_poll = 0;
  double last_banner_poll = 0;
  std::optional<std::string> last_banner;
  std::optional<bool> is_koth;
  double last_gt_poll = 0;
  bool map_confirmed = false;
  int unplaced = 0;
  bool no_map = false;
  // The newer release the version check found, or empty when current; absent before its first answer.
  GuardedText update;
  std::optional<int> last_width;
  // A passing message on the status line (a confirmation), shown until `notice_until` (wall seconds).
  std::string notice;
  double notice_until = 0;
  // The HUD's notice line, decided once a frame (Overlay::render) and drawn by the HUD frame.
  std::optional<HudNotice> hud_notice;
};

}  // namespace quorvel
