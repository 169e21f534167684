#pragma once
// The overlay's decisions, free of any window system: the frame (render), the command table (on_hotkey)
// with the map cycle, the status line, the right-click menu's entries, dragging and shutdown. The Win32
// shell (run_overlay_win32.cpp) creates the collaborators, calls render every 200 ms and shows what it
// decides through a StripHost; tests drive the same code with a fake clock and recording doubles.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/clock_learn_session.h"
#include "app/command_queue.h"
#include "app/room_link.h"
#include "app/status_line.h"
#include "audio/announcer.h"
#include "display/strip.h"
#include "display/strip_host.h"
#include "fault/fault_throttle.h"
#include "settings/config.h"
#include "timer/timer_model.h"

namespace quorvel {

// The style setting when the layered window is available; the strip otherwise.
Style decide_style(const Settings& cfg, bool layered_window_available);

// Seams the HUD style, the settings window and the version check fill; each may be left empty.
struct OverlayHooks {
  std::function<void()> open_settings;
  // Opens the download link of a newer release.
  std::function<void()> open_update;
  // One HUD frame at the given wall-clock time; may throw, which hides the HUD for that frame.
  std::function<void(double now)> hud_frame;
  // Shows or hides the HUD column window at once (the hide command in the hud style).
  std::function<void(bool shown)> hud_show;
  // Destroys the HUD windows at shutdown; failures are ignored.
  std::function<void()> hud_destroy;
  // Makes the screen readers and the HUD's glyphs again from the learned files over the shipped ones,
  // after learned files were written or forgotten; may throw (the old readers then stay).
  std::function<void()> reload_assets;
};

// How long a notice stays on the status line, in seconds.
inline constexpr double NOTICE_SECS = 5.0;

class Overlay {
 public:
  // `wall` gives wall-clock seconds; `config_file` is where drags save the settings.
  Overlay(Settings& cfg, std::filesystem::path config_file, TimerModel& model, CommandQueue& queue,
          RoomLink& room, std::function<double()> wall);

  AppState state;
  OverlayHooks hooks;
  Style style = Style::strip;
  StripHost* strip = nullptr;
  AnnounceTarget* announcer = nullptr;
  // The clock-learning session, in the hud style (owned elsewhere); none: nothing to learn with.
  ClockLearnSession* learning = nullptr;
  // No settings file was found at start-up: the HUD names the settings key for the first minute.
  bool first_start = false;
  // Called by shutdown to stop the announcer (it is owned elsewhere).
  std::function<void()> stop_announcer;
  // Where a failure of a frame step other than the HUD frame is reported (the error log).
  std::function<void(const std::string& what)> report_error;

  // One frame: commands, tick and announcements, room poll, strip, status line, HUD or placement.
  void render();
  void on_hotkey(std::string_view name);
  // The status line for this moment.
  StatusLine status() const;
  // The HUD's notice line for this moment: its faults, clock learning's note, the first start's hint.
  std::optional<HudNotice> hud_notice() const;
  std::vector<MenuEntry> build_menu();
  void open_settings();
  // LEARN_CLOCK_BUTTON (the menu, the settings window): starts a clock-learning session now.
  void learn_clock();
  // What the status line says about clock learning now, if anything.
  std::optional<StatusLine> learning_note() const;
  // Keeps a learned clock: its glyph files into the learned folder beside the settings file, then the
  // readers and the HUD's digits made again from it. Throws, saying why, when either fails.
  void keep_learned_clock(const LearnedGlyphs& glyphs);
  // Shows `text` on the status line for `seconds`.
  void show_notice(std::string text, double seconds = NOTICE_SECS);
  // Runs the reload_assets hook on the GUI thread after learned files changed; a failure goes to the
  // error log and leaves the readers as they were. False when it failed.
  bool reload_assets();
  // FORGET_LEARNED_BUTTON (the menu, the settings window): removes the learned folder beside the settings
  // file, reloads the readers and confirms on the status line.
  void forget_learned();
  // Whether there is anything for forget_learned to remove; true when the folder cannot be looked at.
  bool has_learned_data() const;
  // The line beside the settings window's learned-data buttons: the status line's passing notice while it
  // lasts (what forgetting did, what the HUD learned), else clock learning's note.
  ColouredText settings_note() const;
  // Whether the game runs with higher rights than the overlay, as the keyboard listener saw last.
  bool game_outranks() const;
  // Orderly stop; harmless when entered again while it runs or after it has run.
  void shutdown();

  // Dragging the strip: positions are screen pixels.
  void drag_press(ScreenPoint pointer, ScreenPoint window_corner);
  // Where the window's corner goes, or nothing when no drag is under way.
  std::optional<ScreenPoint> drag_move(ScreenPoint pointer);
  // Ends a drag; when the window moved, its corner is saved as a "custom" position and this is true.
  bool drag_release(ScreenPoint window_corner);

 private:
  void map_command();
  void publish();
  bool map_armed(double now) const;
  bool timers_trusted() const;
  void guarded(const char* step, const std::function<void()>& fn);
  StatusInputs status_inputs(double now) const;

  Settings& cfg_;
  std::filesystem::path config_file_;
  TimerModel& model_;
  CommandQueue& queue_;
  RoomLink& room_;
  std::function<double()> wall_;
  double started_at_ = 0;
  bool shutting_down_ = false;
  FaultThrottle hud_faults_;
  struct Drag {
    int x = 0;
    int y = 0;
    bool moved = false;
  };
  std::optional<Drag> drag_;
};

}  // namespace quorvel
