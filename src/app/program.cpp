/*
 * Guards the HUD's frames and reader swaps against re-entry, counts timer beats up to the settings
 * opening, and runs the quit steps in sequence. The overlay reaches a run through hooks that
 * capture it, the model and the settings by reference, so all of them must outlive the last hook
 * call. The flags that tie frames to reloads are plain bools, with no locking between threads.
 */
#include "app/program.h"

#include <exception>
#include <utility>

namespace quorvel {

std::unique_ptr<HudRun> HudRun::start(const Settings& cfg, const Screen& screen, PlayerFiles player_files,
                                      const WindowFactory& make_window, std::string* why) {
  std::unique_ptr<HudRun> run(new HudRun(std::move(player_files)));
  try {
    run->files_ = run->player_files_();
    run->hud_ = make_hud_parts(cfg, screen, *run->files_, make_window);
  } catch (const std::exception& e) {
    if (why) *why = e.what();
    return nullptr;
  }
  return run;
}

void HudRun::attach(Overlay& app, TimerModel& model, const Settings& cfg, ClockLearnSession& learning) {
  app.hooks.hud_frame = [this, &app, &model, &cfg](double now) { frame(app.state, model, cfg, now); };
  app.hooks.hud_show = [this](bool shown) { hud_.win->show(shown); };
  app.hooks.reload_assets = [this] { reload(); };
  app.hooks.hud_destroy = [this] {
    hud_.win->destroy();
    hud_.hillwin->destroy();
  };
  hud_.learning = &learning;
  app.learning = &learning;
}

void HudRun::frame(AppState& state, TimerModel& model, const Settings& cfg, double now) {
  if (in_frame_) return;
  // Done before in_frame_ is set, so a throw here leaves later frames free to draw.
  if (reload_due_) reload_now();
  in_frame_ = true;
  try {
    render_hud(hud_, reading_, state, model, cfg, now);
  } catch (...) {
    in_frame_ = false;
    throw;
  }
  in_frame_ = false;
}

void HudRun::reload() {
  if (in_frame_) {
    reload_due_ = true;
    return;
  }
  reload_now();
}

void HudRun::reload_now() {
  // Cleared first, so a reload that throws is not tried again on every frame.
  reload_due_ = false;
  std::unique_ptr<AssetFolder> next = player_files_();
  reload_hud_readers(hud_, *next);
  // The old folder goes last, after the readers have been made from the new one.
  files_ = std::move(next);
}

void Heartbeat::beat() {
  elapsed_ms_ += HEARTBEAT_MS;
  if (steps_.frame) steps_.frame();
  // A settings window that opens runs its own pump, which dispatches the next beats: it is opened once.
  if (!settings_opened_ && elapsed_ms_ >= SETTINGS_DUE_MS) {
    settings_opened_ = true;
    if (steps_.settings_due) steps_.settings_due();
  }
}

void quit_in_order(const QuitSteps& steps) {
  steps.finish_saves();
  steps.free_name();
  const bool room_ended = steps.stop_room(QUIT_NETWORK_WAIT_SECS);
  // Both stops run before the verdict, so a stuck room still lets the check be cancelled; an empty
  // step counts as ended.
  const bool check_ended = !steps.stop_version_check || steps.stop_version_check(QUIT_NETWORK_WAIT_SECS);
  if (!room_ended || !check_ended) steps.end_process();
}

}  // namespace quorvel
