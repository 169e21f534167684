#pragma once
// The program's run, free of any window system: the HUD style's parts and the guards around its frame,
// and the order in which the program lets go of the network and the process when it quits. The Windows
// shell (run_overlay_win32.cpp) makes the windows, runs the message loop and ends the process; tests drive
// this with the Screen and LayeredWindow seams.

#include <functional>
#include <memory>
#include <string>

#include "app/clock_learn_session.h"
#include "app/hud_frame.h"
#include "app/overlay.h"
#include "assets/asset_folder.h"
#include "settings/config.h"
#include "timer/timer_model.h"
#include "vision/screen.h"

namespace quorvel {

// The HUD style's run. Its parts read the player's files (learned over shipped) for the whole run. A
// frame is never entered from inside itself: a window's message pump may dispatch the next heartbeat. The
// readers are made again from the player's files at once, or, when asked from inside a frame (a menu
// reached through a pump), at the start of the next frame, so that a frame never loses the readers it
// is using.
class HudRun {
 public:
  using PlayerFiles = std::function<std::unique_ptr<AssetFolder>()>;

  // The parts made from `player_files()`; nothing when a part cannot be made, `why` then saying what
  // failed: the strip style runs instead.
  static std::unique_ptr<HudRun> start(const Settings& cfg, const Screen& screen, PlayerFiles player_files,
                                       const WindowFactory& make_window, std::string* why);

  HudParts& parts() { return hud_; }

  // Fills the overlay's HUD hooks with this run, and hands the clock-learning session to both.
  // `cfg` and `model` outlive the run.
  void attach(Overlay& app, TimerModel& model, const Settings& cfg, ClockLearnSession& learning);

  // One frame, unless one is under way.
  void frame(AppState& state, TimerModel& model, const Settings& cfg, double now);
  // Makes the readers again from the player's files, now or at the start of the next frame; may throw
  // when done now (the old readers then stay).
  void reload();

 private:
  explicit HudRun(PlayerFiles player_files) : player_files_(std::move(player_files)) {}
  void reload_now();

  PlayerFiles player_files_;
  std::unique_ptr<AssetFolder> files_;  // the parts' folder
  HudParts hud_;
  HudReading reading_;
  bool in_frame_ = false;
  bool reload_due_ = false;
};

// The program's heartbeat, whichever style shows: a frame every HEARTBEAT_MS from start-up, and on the
// beat SETTINGS_DUE_MS after it the settings window's first opening. The shell's timer calls beat().
inline constexpr unsigned HEARTBEAT_MS = 200;
inline constexpr unsigned SETTINGS_DUE_MS = 400;
class Heartbeat {
 public:
  struct Steps {
    std::function<void()> frame;
    std::function<void()> settings_due;
  };
  explicit Heartbeat(Steps steps) : steps_(std::move(steps)) {}
  void beat();

 private:
  Steps steps_;
  unsigned elapsed_ms_ = 0;
  bool settings_opened_ = false;
};

// What quitting lets go of, in this order: the settings file's pending save gets its last try, the
// program's name is freed for a new copy, then the room's and the version check's requests are
// cancelled, each given `wait` seconds to leave the network. Should either still be inside it (Windows
// cancels a pending call at once, Wine only at its next time-out), the process ends without them:
// everything else has stopped and every file is written.
struct QuitSteps {
  std::function<void()> finish_saves;
  std::function<void()> free_name;
  std::function<bool(double wait)> stop_room;
  std::function<bool(double wait)> stop_version_check;  // empty: no check was started
  std::function<void()> end_process;
};
inline constexpr double QUIT_NETWORK_WAIT_SECS = 0.25;
void quit_in_order(const QuitSteps& steps);

}  // namespace quorvel
