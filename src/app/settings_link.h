#pragma once
// The program's side of the settings window, run on the GUI thread: the sync-info record the room panel
// reads, the join function, applying saved settings to the running overlay, and replacing the listeners.

#include <filesystem>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "app/room_link.h"
#include "input/hotkey_listener.h"
#include "settings/config.h"
#include "timer/timer_model.h"

namespace quorvel {

// How long a settings save waits for the old listeners to end (their keys must be free before the new
// keyboard listener registers them) and for the new keyboard listener to be ready.
inline constexpr double KEYBOARD_STOP_WAIT_SECS = 1.5;
inline constexpr double PAD_STOP_WAIT_SECS = 1.0;
inline constexpr double KEYBOARD_READY_WAIT_SECS = 1.0;

// {"room", "channel", "peers", "roster", "ok"}: the room link's fields as one copy, "ok" when the room is
// live (room_live at `now`).
Json sync_info_record(const RoomLink& room, double now);

// Joining a channel from the room panel: moves the room link there, stores "channel" in the settings
// file and publishes. A channel outside 1 to 4 is ignored.
void join_channel(Settings& cfg, const std::filesystem::path& config_file, RoomLink& room, int channel);

// open_settings: raises the settings window when one exists (a failure to ask counts as none), and
// otherwise builds one with `build` and keeps it in state.settings.
void open_or_raise_settings(AppState& state, const std::function<std::shared_ptr<SettingsWindow>()>& build);

// Stops both listeners, waits for them to end (at most the times above), and starts new ones with the
// bindings of `values`, the keyboard one watching the foreground through `focus` and waited for until
// ready.
ListenerRef replace_listeners(const ListenerRef& old, const Settings& values, const PostCommand& post,
                              const FocusProbe& focus = {});

// What applying saved settings touches; an empty function is skipped.
struct SettingsTargets {
  Settings& cfg;
  TimerModel& model;
  RoomLink& room;
  AppState& state;
  std::function<void(bool sound, bool speech)> set_audio;
  std::function<void(const std::string& mode, double opacity)> strip_background;
  std::function<void(const Settings& cfg)> place_strip;
  std::function<ListenerRef(const ListenerRef& old, const Settings& values)> replace_listeners;
};

// The settings window's on_save: sound and speech, the strip's background, the merge into the live
// settings and the strip's place, the room link (a change of room or channel starts it over; a change of
// channel alone before the match resets the model), the map before a match, and new listeners.
void apply_settings(SettingsTargets& targets, const Settings& values);

}  // namespace quorvel
