// The overlay's start-up on Windows: the fixed order of the collaborators, the strip window wired to the
// Overlay's decisions, and the message loop. Everything decided per frame lives in overlay.cpp.
#include "app/focus_probe.h"
#include "app/hud_frame.h"
#include "app/overlay.h"
#include "app/process.h"
#include "app/program.h"
#include "app/room_link.h"
#include "app/run_overlay.h"
#include "app/settings_link.h"
#include "app/version.h"
#include "base/clock.h"
#include "display/changed_only_window.h"
#include "display/layered_overlay.h"
#include "display/strip_window.h"
#include "fault/fault_log.h"
#include "fault/fault_throttle.h"
#include "settings/bindings.h"
#include "settings/learned_store.h"
#include "settings/retrying_writer.h"
#include "sync/version_check.h"
#include "vision/learned_files.h"

#include <windows.h>

#include <cstdio>

namespace quorvel {

int run_overlay() {
  // Fault log, then the single-instance lock.
  install_fault_log(OVERLAY_VERSION, dpi_awareness_granted());
  std::unique_ptr<InstanceToken> token = claim_single_instance();
  if (!token) {
    show_already_running();
    return 0;
  }
  // Settings, model, client id.
  std::filesystem::path config_file = config_path();
  std::filesystem::path log_dir = config_file.parent_path();
  // No settings file yet: the player's first start, which the HUD greets with the settings key.
  std::error_code no_file;
  const bool first_start = !std::filesystem::exists(config_file, no_file);
  Settings cfg = load_config(config_file);
  TimerModel model(cfg.map);
  std::string client_id = make_client_id(wall_seconds());
  // Room link and the command queue, which outlives the listener threads that post to it. The
  // room's failures reach the error log once per kind, not once per poll.
  auto error_log = std::make_shared<ErrorLog>(log_dir);
  auto network_faults = std::make_shared<SharedFaultThrottle>(
      [error_log](const std::string& what) { error_log->record(what); }, wall_seconds);
  std::unique_ptr<RoomLink> room = make_room_link(
      cfg, client_id, model, [network_faults](const std::string& what) { network_faults->report(what); });
  // A save that another program kept from the settings file for longer than its retries is logged.
  settings_writer().set_report([error_log](const std::string& what) { error_log->record(what); });
  auto queue = std::make_shared<CommandQueue>();
  PostCommand post = [queue](const std::string& name) { queue->put(name); };
  // Listeners: the keyboard one is waited for (at most 2 s), the pad one is not. While the game
  // runs, the keyboard one holds its keys only while the game or a window of ours is in front.
  FocusProbe focus = desktop_focus_probe();
  auto hotkeys = std::make_shared<HotkeyListener>(hotkey_bindings(cfg), post, focus);
  hotkeys->start();
  hotkeys->wait_ready(2.0);
  auto pad = std::make_shared<GamepadListener>(gamepad_bindings(cfg), post);
  pad->start();

  Overlay app(cfg, config_file, model, *queue, *room, wall_seconds);
  app.first_start = first_start;
  app.state.listener_ref = {hotkeys, pad};
  track_throw_sites();
  app.report_error = [error_log](const std::string& what) { error_log->record(what); };
  // The settings window: opened 400 ms after start-up, raised again by the settings command, the menu
  // and a double-click; its close box ends the overlay. The strip and the announcer join `targets` below.
  SettingsTargets targets{cfg, model, *room, app.state, {}, {}, {}, {}};
  targets.replace_listeners = [post, focus](const ListenerRef& old, const Settings& values) {
    return replace_listeners(old, values, post, focus);
  };
  // Opened by itself while the game is in front, the settings window waits minimised so that the game
  // keeps the keyboard; the settings key, the menu or its taskbar button bring it up.
  bool open_quietly = false;
  app.hooks.open_settings = [&] {
    open_or_raise_settings(app.state, [&] {
      SettingsCallbacks cb;
      if (app.learning) cb.on_learn = [&] { app.learn_clock(); };
      cb.on_forget = [&] { app.forget_learned(); };
      cb.has_learned = [&] { return app.has_learned_data(); };
      cb.learned_note = [&] { return app.settings_note(); };
      cb.game_outranks = [&] { return app.game_outranks(); };
      cb.on_save = [&](const Settings& values) { apply_settings(targets, values); };
      cb.on_quit = [&] { app.shutdown(); };
      cb.on_close = [&] { app.shutdown(); };
      cb.sync_info = [&]() -> std::optional<Json> { return sync_info_record(*room, wall_seconds()); };
      cb.on_join = [&](int channel) { join_channel(cfg, config_file, *room, channel); };
      cb.write = [&](const Settings& c) { return save_config(c, config_file); };
      return open_settings_window(nullptr, cfg, std::string(OVERLAY_VERSION), std::move(cb), open_quietly);
    });
  };

  // The strip window, its icon, background, drag, menu, double-click and close.
  std::unique_ptr<StripWindow> window;
  std::vector<MenuEntry> menu_items;
  StripEvents events;
  events.press = [&](ScreenPoint p, ScreenPoint c) { app.drag_press(p, c); };
  events.move = [&](ScreenPoint p) { return app.drag_move(p); };
  events.release = [&](ScreenPoint c) { return app.drag_release(c); };
  events.double_click = [&] { app.open_settings(); };
  events.close = [&] { app.shutdown(); };
  events.frame = [&] { app.render(); };
  events.settings_due = [&] {
    open_quietly = focus().front == Front::game;
    app.open_settings();
    open_quietly = false;
  };
  events.menu = [&](ScreenPoint at) {
    menu_items = app.build_menu();
    window->popup_menu(at, menu_items);
  };
  ScreenPoint at{cfg.x, cfg.y};
  window =
      StripWindow::create("Quorvel Timers " + std::string(OVERLAY_VERSION), strip_scale(cfg), at, events);
  if (!window) {
    std::fputs("strip: the window could not be created\n", stderr);
    app.shutdown();
    return 1;
  }
  // Only the icon is read here; the strip style needs nothing else of the shipped folder, so no copy of
  // it is kept for the run.
  if (auto ico = shipped_files()->read("overlay.ico")) window->set_icon(*ico);
  window->apply_background(std::string(word(cfg.background)), cfg.opacity);

  app.strip = window.get();
  targets.strip_background = [&](const std::string& mode, double opacity) {
    window->apply_background(mode, opacity);
  };
  targets.place_strip = [&](const Settings& c) { window->place(c); };

  // The version check on its own thread, writing `update`; the menu's download entry opens the link.
  app.hooks.open_update = [&cfg] { open_update(cfg); };
  std::unique_ptr<VersionCheck> version_check =
      start_version_check(cfg.dashboard_url, OVERLAY_VERSION,
                          [&app](std::string version) { app.state.update.set(std::move(version)); });

  // The HUD style when the layered window exists and the settings ask for it. Its parts need the
  // asset folder (the player's learned files over the shipped ones) for the whole run; if any part cannot
  // be made, the strip style runs instead. A learned file that cannot be used is logged once and passed
  // over for the shipped one.
  const auto player_files = [&] {
    return learned_over_shipped(learned_dir(config_file), shipped_files(),
                                [error_log](const std::string& line) { error_log->record(line); });
  };
  std::unique_ptr<HudRun> hud;
  // The player's clock-learning session (hud style): its finish() runs on a worker thread, and what it
  // learns is written beside the settings and read from the next frame on.
  ClockLearnSession clock_learning([&app](const LearnedGlyphs& g) { app.keep_learned_clock(g); });
  app.style = decide_style(cfg, LayeredOverlay::available());
  if (app.style == Style::hud) {
    std::string why;
    const WindowFactory layered = []() -> std::unique_ptr<LayeredWindow> {
      return std::make_unique<ChangedOnlyWindow>(std::make_unique<LayeredOverlay>());
    };
    hud = HudRun::start(cfg, Screen::desktop(), player_files, layered, &why);
    if (hud) {
      // What the frame learns of maps and banners is written beside the settings, like the clock's digits.
      hud->parts().capture_clock = steady_seconds;
      hud->parts().scenes.set_store(
          [dir = learned_dir(config_file)](const LearnedFiles& files, std::string* error) {
            return write_learned_files(dir, files, error);
          });
      hud->attach(app, model, cfg, clock_learning);
    } else {
      std::fprintf(stderr, "hud: %s; the strip style is used for this run\n", why.c_str());
      app.style = Style::strip;
    }
  }
  // The strip is hidden in the hud style, yet filled every frame like a shown one.
  window->set_shown(app.style == Style::strip);

  // The announcer.
  Announcer audio(cfg.sound, cfg.speech, 2, static_cast<int>(WARN_AT));
  app.announcer = &audio;
  app.stop_announcer = [&audio] { audio.stop(); };
  targets.set_audio = [&audio](bool sound, bool speech) {
    audio.set_enabled(sound);
    audio.set_speak(speech);
  };

  // First frame now, the settings 400 ms later, then the event loop until shutdown.
  app.render();
  window->start_timers();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  app.shutdown();
  QuitSteps quit;
  quit.finish_saves = [] { settings_writer().finish(); };
  quit.free_name = [&token] { token.reset(); };
  quit.stop_room = [&room](double wait) { return room->stop(wait); };
  if (version_check)
    quit.stop_version_check = [&version_check](double wait) { return version_check->stop(wait); };
  quit.end_process = [] { TerminateProcess(GetCurrentProcess(), 0); };
  quit_in_order(quit);
  if (app.state.settings) app.state.settings->close();
  app.state.settings.reset();
  app.strip = nullptr;
  return 0;
}

}  // namespace quorvel
