#pragma once
// The settings window and its Options window: the program's one ordinary window. Windows:
// settings_window_win32.h and its three files (native controls placed by settings_layout, dark palette);
// elsewhere settings_window_posix.cpp, where there is no window and open_settings_window returns nothing
// (the program runs headless).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings_form.h"

namespace quorvel {

struct SettingsCallbacks {
  // After a successful Save, with the cleaned settings.
  std::function<void(const Settings& cleaned)> on_save;
  // When given, a "Quit overlay" button calls it.
  std::function<void()> on_quit;
  // Called once whenever the settings window is destroyed, whatever destroyed it.
  std::function<void()> on_close;
  // The sync-info record; when given, the room panel is built and refreshed every second.
  std::function<std::optional<Json>()> sync_info;
  // A channel (1 to 4) the user joins from the room panel.
  std::function<void(int channel)> on_join;
  // Writes the settings file (save_config); a failure is silent.
  std::function<bool(const Settings&)> write;
  // When given, a LEARN_CLOCK_BUTTON button calls it.
  std::function<void()> on_learn;
  // When given, a FORGET_LEARNED_BUTTON button calls it.
  std::function<void()> on_forget;
  // When given with on_forget, that button is enabled only while this says there is something to forget,
  // asked every second and after a click.
  std::function<bool()> has_learned;
  // When given with either button, the line beside them shows this (how learning goes, what forgetting
  // did), asked every second and after a click.
  std::function<ColouredText()> learned_note;
  // When given, asked every second: rights_line of its answer is shown above the warning box.
  std::function<bool()> game_outranks;
};

class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  // Whether the window still exists (it is gone once closed or destroyed).
  virtual bool exists() const = 0;
  // Restores it if minimised and brings it above other windows.
  virtual void raise() = 0;
  // Destroys both windows (calling on_close once, as any destruction does).
  virtual void close() = 0;
};

// Builds both windows and shows the settings window. `parent` is the program's root window as an opaque
// native handle (may be null); `cfg` is the live settings, changed in place on Save and read only when
// the window is built. `quietly`: shown minimised, leaving the keyboard with the window in front (the
// game), until raise(). Nothing where windows cannot be made.
std::shared_ptr<SettingsWindow> open_settings_window(void* parent, Settings& cfg, const std::string& version,
                                                     SettingsCallbacks callbacks, bool quietly = false);

}  // namespace quorvel
