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
#include "platform/thread_timer.h"
#include "settings/bindings.h"
#include "settings/learned_store.h"
#include "settings/retrying_writer.h"
#include "sync/version_check.h"
#include "vision/learned_files.h"

#include <windows.h>

#include <cstdio>

namespace quorvel {

namespace {

// The keyboard and pad listeners, posting their commands to `post`: the keyboard one is waited for (at
// most 2 s), the pad one is not. While the game runs, the keyboard one holds its keys only while the game
// or a window of ours is in front.
ListenerRef start_listeners(const Settings& cfg, const PostCommand& post, const FocusProbe& focus) {
  auto hotkeys = std::make_shared<HotkeyListener>(hotkey_bindings(cfg), post, focus);
  hotkeys->start();
  hotkeys->wait_ready(2.0);
  auto pad = std::make_shared<GamepadListener>(gamepad_bindings(cfg), post);
  pad->start();
  return {hotkeys, pad};
}

// The strip window at its place, with the program's icon and the background setting; nothing, said on
// stderr, when it cannot be made. Only the icon is read of the shipped folder, so no copy of it is kept.
std::unique_ptr<StripWindow> make_strip(const Settings& cfg, const StripEvents& events) {
  std::unique_ptr<StripWindow> window = StripWindow::create(
      "Quorvel Timers " + std::string(OVERLAY_VERSION), strip_scale(cfg), ScreenPoint{cfg.x, cfg.y}, events);
  if (!window) {
    std::fputs("strip: the window could not be created\n", stderr);
    return nullptr;
  }
  if (auto ico = shipped_files()->read("overlay.ico")) window->set_icon(*ico);
  window->apply_background(std::string(word(cfg.background)), cfg.opacity);
  return window;
}

// The settings window's calls into the running overlay; `targets` and the overlay outlive the window.
SettingsCallbacks settings_callbacks(Overlay& app, SettingsTargets& targets,
                                     const std::filesystem::path& config_file) {
  SettingsCallbacks cb;
  if (app.learning) cb.on_learn = [&app] { app.learn_clock(); };
  cb.on_forget = [&app] { app.forget_learned(); };
  cb.has_learned = [&app] { return app.has_learned_data(); };
  cb.learned_note = [&app] { return app.settings_note(); };
  cb.game_outranks = [&app] { return app.game_outranks(); };
  cb.on_save = [&targets](const Settings& values) { apply_settings(targets, values); };
  cb.on_quit = [&app] { app.shutdown(); };
  cb.on_close = [&app] { app.shutdown(); };
  cb.sync_info = [&targets]() -> std::optional<Json> {
    return sync_info_record(targets.room, wall_seconds());
  };
  cb.on_join = [&targets, config_file](int channel) {
    join_channel(targets.cfg, config_file, targets.room, channel);
  };
  cb.write = [config_file](const Settings& c) { return save_config(c, config_file); };
  return cb;
}

// The strip window's mouse, menu and close, wired to the overlay's decisions. `window` is the strip
// once it is made; the menu's entries live in `menu_items` while the menu is up.
StripEvents strip_events(Overlay& app, const std::unique_ptr<StripWindow>& window,
                         std::vector<MenuEntry>& menu_items) {
  StripEvents events;
  events.press = [&app](ScreenPoint p, ScreenPoint c) { app.drag_press(p, c); };
  events.move = [&app](ScreenPoint p) { return app.drag_move(p); };
  events.release = [&app](ScreenPoint c) { return app.drag_release(c); };
  events.double_click = [&app] { app.open_settings(); };
  events.close = [&app] { app.shutdown(); };
  events.menu = [&app, &window, &menu_items](ScreenPoint at) {
    menu_items = app.build_menu();
    window->popup_menu(at, menu_items);
  };
  return events;
}

// The HUD style over the desktop, reading the player's files (learned over shipped) for the whole run and
// writing what it learns of maps and banners beside the settings; nothing, and the reason on stderr,
// when a part cannot be made. A learned file that cannot be used is logged once and passed over for the
// shipped one.
std::unique_ptr<HudRun> start_hud(const Settings& cfg, const std::filesystem::path& config_file,
                                  const std::shared_ptr<ErrorLog>& error_log) {
  const std::filesystem::path dir = learned_dir(config_file);
  const auto player_files = [dir, error_log] {
    return learned_over_shipped(dir, shipped_files(),
                                [error_log](const std::string& line) { error_log->record(line); });
  };
  const WindowFactory layered = []() -> std::unique_ptr<LayeredWindow> {
    return std::make_unique<ChangedOnlyWindow>(std::make_unique<LayeredOverlay>());
  };
  std::string why;
  std::unique_ptr<HudRun> hud = HudRun::start(cfg, Screen::desktop(), player_files, layered, &why);
  if (!hud) {
    std::fprintf(stderr, "hud: %s; the strip style is used for this run\n", why.c_str());
    return nullptr;
  }
  hud->parts().capture_clock = steady_seconds;
  hud->parts().scenes.set_store([dir](const LearnedFiles& files, std::string* error) {
    return write_learned_files(dir, files, error);
  });
  return hud;
}

// After the message loop: the overlay's own end, then the settings file, the program's name, the network
// and, should a request be stuck in it, the process, in that order.
void quit(Overlay& app, std::unique_ptr<InstanceToken> token, RoomLink& room, VersionCheck* version_check) {
  app.shutdown();
  QuitSteps steps;
  steps.finish_saves = [] { settings_writer().finish(); };
  steps.free_name = [&token] { token.reset(); };
  steps.stop_room = [&room](double wait) { return room.stop(wait); };
  if (version_check)
    steps.stop_version_check = [version_check](double wait) { return version_check->stop(wait); };
  steps.end_process = [] { TerminateProcess(GetCurrentProcess(), 0); };
  quit_in_order(steps);
  if (app.state.settings) app.state.settings->close();
  app.state.settings.reset();
  app.strip = nullptr;
}

}  // namespace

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
  const FocusProbe focus = desktop_focus_probe();
  const ListenerRef listeners = start_listeners(cfg, post, focus);

  Overlay app(cfg, config_file, model, *queue, *room, wall_seconds);
  app.first_start = first_start;
  app.state.listener_ref = listeners;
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
      return open_settings_window(nullptr, cfg, std::string(OVERLAY_VERSION),
                                  settings_callbacks(app, targets, config_file), open_quietly);
    });
  };

  // The strip window, its icon, background, drag, menu, double-click and close.
  std::unique_ptr<StripWindow> window;
  std::vector<MenuEntry> menu_items;
  const StripEvents events = strip_events(app, window, menu_items);
  window = make_strip(cfg, events);
  if (!window) {
    app.shutdown();
    return 1;
  }

  app.strip = window.get();
  targets.strip_background = [&](const std::string& mode, double opacity) {
    window->apply_background(mode, opacity);
  };
  targets.place_strip = [&](const Settings& c) { window->place(c); };

  // The version check on its own thread, writing `update`; the menu's download entry opens the link. An
  // answer it refuses reaches the error log once per kind, as the room's failures do.
  app.hooks.open_update = [&cfg] { open_update(cfg); };
  std::unique_ptr<VersionCheck> version_check = start_version_check(
      cfg.dashboard_url, OVERLAY_VERSION,
      [&app](std::string version) { app.state.update.set(std::move(version)); }, VERSION_CHECK_EVERY, {},
      [network_faults](const std::string& why) { network_faults->report(why); });

  // The player's clock-learning session (hud style): its finish() runs on a worker thread, and what it
  // learns is written beside the settings and read from the next frame on.
  ClockLearnSession clock_learning([&app](const LearnedGlyphs& g) { app.keep_learned_clock(g); });
  app.style = decide_style(cfg, LayeredOverlay::available());
  std::unique_ptr<HudRun> hud;
  if (app.style == Style::hud) {
    hud = start_hud(cfg, config_file, error_log);
    if (hud) {
      hud->attach(app, model, cfg, clock_learning);
    } else {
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

  // First frame now, then the heartbeat's, and the event loop until shutdown.
  Heartbeat heart({[&app] { app.render(); },
                   [&] {
                     open_quietly = focus().front == Front::game;
                     app.open_settings();
                     open_quietly = false;
                   }});
  app.render();
  std::unique_ptr<ThreadTimer> beats = ThreadTimer::start(HEARTBEAT_MS, [&heart] { heart.beat(); });
  if (!beats) {
    std::fputs("overlay: no timer for the heartbeat\n", stderr);
    app.shutdown();
    return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  beats.reset();
  quit(app, std::move(token), *room, version_check.get());
  return 0;
}

}  // namespace quorvel
