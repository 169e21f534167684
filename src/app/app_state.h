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
  // The map: recognised on a loading screen or chosen by the player, or "no map" chosen by the player.
  bool map_confirmed = false;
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
