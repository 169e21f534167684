/*
 * Drives the overlay frame by frame: render() drains the queued commands, ticks the timer model,
 * polls the room, then updates the strip and the HUD. Commands change `state` and the model first,
 * so the later steps of the same frame already show their effect. Most steps run inside guarded(),
 * which reports an exception and lets the next step go on. Once shutdown() has set its flag,
 * render() does nothing more. The rest builds the status inputs and the menu, handles learned
 * clock data and tracks dragging.
 */
#include "app/overlay.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/hud_notice.h"
#include "app/version.h"
#include "base/text.h"
#include "fault/fault_log.h"
#include "settings/learned_store.h"
#include "settings/settings_form.h"
#include "sync/sync_client.h"

namespace quorvel {

Style decide_style(const Settings& cfg, bool layered_window_available) {
  if (!layered_window_available) return Style::strip;
  return cfg.style;
}

// started_at_ is read through the member wall_, as the parameter has been moved from by then.
// Members are initialised in the order the class declares them, so wall_ must stay declared before
// started_at_.
Overlay::Overlay(Settings& cfg, std::filesystem::path config_file, TimerModel& model, CommandQueue& queue,
                 RoomLink& room, std::function<double()> wall)
    : cfg_(cfg),
      config_file_(std::move(config_file)),
      model_(model),
      queue_(queue),
      room_(room),
      wall_(std::move(wall)),
      started_at_(wall_()) {}

void Overlay::guarded(const char* step, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    if (report_error) report_error(describe_error(step, e));
  } catch (...) {
    if (report_error) report_error(std::string(step) + ": unknown error");
  }
}

// False only in the hud style with a map in use, automatic maps on and that map not yet confirmed;
// render() then announces nothing.
bool Overlay::timers_trusted() const {
  return style == Style::strip || state.no_map || !cfg_.auto_map || state.map_confirmed;
}

// Zero stands for "not armed". The window is open at its end: a press exactly MAP_CONFIRM_SECS
// after the refused one counts as a new first press.
bool Overlay::map_armed(double now) const {
  return state.map_armed_at != 0 && now - state.map_armed_at < MAP_CONFIRM_SECS;
}

void Overlay::render() {
  if (shutting_down_) return;
  // 1. Every queued command, in arrival order, before this frame's tick.
  while (auto name = queue_.try_take()) {
    // Guarded one by one, so a command that throws does not keep those queued behind it from
    // running.
    guarded("command", [&] { on_hotkey(*name); });
    // A quit command has just destroyed the strip and the HUD, so the rest of the frame must not
    // touch them.
    if (shutting_down_) return;
  }
  // 2-3. Tick; announce only trusted timers of a visible overlay.
  guarded("tick", [&] {
    // The model ticks even when hidden or untrusted; the events of such a tick are dropped, not
    // announced later.
    std::vector<TimerEvent> events = model_.tick();
    if (announcer && timers_trusted() && !state.hidden) {
      for (const TimerEvent& e : events) announcer->announce(e.kind_name(), spoken_name(e.def));
    }
  });
  // 4. A room poll once a second, whether or not the last one has finished.
  double now = wall_();
  guarded("room poll", [&] {
    if (room_.status().enabled && now - state.last_poll >= 1.0) {
      // Noted before the call, so a start_poll() that throws is tried again a second later and not
      // on the next frame.
      state.last_poll = now;
      room_.start_poll();
    }
  });
  // 5-6. The strip and its status line, in both styles.
  guarded("strip", [&] {
    if (!strip) return;
    StripFace face = strip_face(model_.snapshot());
    StatusLine line = status();
    face.status = {line.text, line.fault ? OV_AMBER : OV_DIM};
    strip->show_face(face);
  });
  // The HUD's notice line, for the HUD frame to draw: in the hud style the strip's status line is hidden.
  state.hud_notice.reset();
  // With the old notice cleared first, a throw here leaves the frame without a notice instead of
  // with a stale one.
  if (style == Style::hud) guarded("hud notice", [&] { state.hud_notice = hud_notice(); });
  // 7-8. The HUD frame, or keeping a strip of changing width in its place.
  if (style == Style::hud && hooks.hud_frame) {
    // Caught here and not by guarded(), because a failure must also pass the throttle and hide the
    // HUD.
    std::optional<std::string> failure;
    try {
      hooks.hud_frame(now);
    } catch (const std::exception& e) {
      failure = describe_error("hud frame", e);
    } catch (...) {
      failure = "hud frame: unknown error";
    }
    if (failure) {
      // A failure that repeats every frame reaches the error log only as the throttle lets it.
      if (auto entry = hud_faults_.admit(*failure, now); entry && report_error) report_error(*entry);
      if (hooks.hud_show) {
        try {
          hooks.hud_show(false);
        } catch (...) {
          // Hiding is best effort; the next frame tries the whole HUD again.
        }
      }
    }
  } else if (strip) {
    guarded("placement", [&] {
      int w = strip->width();
      // Placing only on a changed width spares the strip a move on every frame.
      if (state.last_width != w) {
        state.last_width = w;
        strip->place(cfg_);
      }
    });
  }
}

StatusLine Overlay::status() const {
  return status_line(cfg_, status_inputs(wall_()));
}

std::optional<HudNotice> Overlay::hud_notice() const {
  const double now = wall_();
  HudNoticeInputs in;
  in.faults = status_faults(cfg_, status_inputs(now));
  in.learning = learning_note();
  in.first_start = first_start;
  in.since_start = now - started_at_;
  // The qualifier is needed: inside the class the plain name finds the member, which takes no
  // arguments.
  return quorvel::hud_notice(cfg_, in);
}

// Gathers what both the status line and the HUD's faults are made from. Without a pad or hotkey
// listener the fields they would fill keep their defaults.
StatusInputs Overlay::status_inputs(double now) const {
  StatusInputs in;
  if (auto& pad = state.listener_ref.pad) {
    in.pad_unparsed = pad->unparsed();
    in.pad_bound = !pad->masks().empty();
    in.pad_connected = pad->connected();
  }
  if (auto& keys = state.listener_ref.hotkeys) in.hotkey_failed = keys->failed();
  in.game_outranks = game_outranks();
  RoomStatus room = room_.status();
  in.room_enabled = room.enabled;
  in.room_live = room_live(room.enabled, room.last_ok, now);
  in.room = room.room;
  in.channel = room.channel;
  in.peers = room.peers;
  in.update = state.update.get();
  in.version = std::string(OVERLAY_VERSION);
  in.map_armed = map_armed(now);
  if (const std::optional<StatusLine> note = learning_note()) {
    in.learning = note->text;
    in.learning_fault = note->fault;
  }
  in.started = model_.started();
  if (now < state.notice_until) in.notice = state.notice;
  return in;
}

void Overlay::publish() {
  room_.publish();
}

// Takes commands from the queue and "hide" from the menu as well. A name that matches nothing is
// ignored, and a pickup is published only if the model accepted it.
void Overlay::on_hotkey(std::string_view name) {
  if (name == "powerup" || name == "powerup_hold") {
    if (model_.take_first_pickup(name == "powerup_hold")) publish();
  } else if (name == "start") {
    model_.toggle();
    publish();
  } else if (name == "reset") {
    model_.reset();
    publish();
  } else if (name == "map") {
    map_command();
  } else if (name == "hide") {
    state.hidden = !state.hidden;
    if (style == Style::hud) {
      if (hooks.hud_show) hooks.hud_show(!state.hidden);
    } else if (strip) {
      strip->set_shown(!state.hidden);
    }
  } else if (name == "quit") {
    shutdown();
  } else if (name == "settings") {
    open_settings();
  }
}

// Steps to the next entry and wraps round. With three maps the entries are 0 to 2 and no-map is 3:
// from 2 the press gives no-map, from no-map it gives 0. An id the catalogue lacks also leads to
// 0.
void Overlay::map_command() {
  const Catalogue& maps = MAPS();
  // The entries are the maps in catalogue order and then the no-map entry.
  std::size_t current = maps.size();
  if (!state.no_map) {
    std::string id = model_.map_id();
    for (std::size_t i = 0; i < maps.size(); ++i) {
      if (maps[i].key == id) current = i;
    }
  }
  std::size_t next = current >= maps.size() ? 0 : current + 1;
  if (next == maps.size()) {
    state.no_map = true;
    state.map_confirmed = false;
    publish();
    return;
  }
  state.no_map = false;
  state.map_confirmed = true;
  double now = wall_();
  bool armed = map_armed(now);
  // The flag is true if the model has not started or an earlier refused press is still in its
  // window. A refusal arms the next press: refused at 100.0, a second press before 100.0 +
  // MAP_CONFIRM_SECS passes true.
  if (model_.cycle_map(1, armed || !model_.started())) {
    state.map_armed_at = 0;
    publish();
  } else {
    state.map_armed_at = now;
  }
}

void Overlay::open_settings() {
  if (hooks.open_settings) hooks.open_settings();
}

// The actions capture `this`, so the menu must not be used after the overlay is gone.
std::vector<MenuEntry> Overlay::build_menu() {
  std::vector<MenuEntry> menu;
  auto update = state.update.get();
  if (update && !update->empty()) {
    menu.push_back({"Download v" + *update + " \u2026", [this] {
                      if (hooks.open_update) hooks.open_update();
                    }});
    menu.push_back({"", {}});
  }
  menu.push_back({"Settings\u2026", [this] { open_settings(); }});
  menu.push_back({"Hide", [this] { on_hotkey("hide"); }});
  if (learning) menu.push_back({std::string(LEARN_CLOCK_BUTTON), [this] { learn_clock(); }});
  menu.push_back({std::string(FORGET_LEARNED_BUTTON), [this] { forget_learned(); }});
  menu.push_back({"", {}});
  menu.push_back({"Quit overlay", [this] { shutdown(); }});
  return menu;
}

void Overlay::learn_clock() {
  if (learning) learning->start(wall_());
}

// Saves first, then reloads, and throws if either fails. After a failed reload the new files are
// still on disk.
void Overlay::keep_learned_clock(const LearnedGlyphs& glyphs) {
  std::string error;
  if (!write_learned_files(learned_dir(config_file_), glyphs.files(), &error))
    throw std::runtime_error("the learned digits could not be saved: " + error);
  if (!reload_assets())
    throw std::runtime_error("the learned digits could not be loaded (see the error log)");
}

std::optional<StatusLine> Overlay::learning_note() const {
  if (!learning) return std::nullopt;
  return learning->note(wall_(), settings_key(cfg_));
}

void Overlay::show_notice(std::string text, double seconds) {
  state.notice = std::move(text);
  state.notice_until = wall_() + seconds;
}

bool Overlay::reload_assets() {
  if (!hooks.reload_assets) return true;
  bool ok = false;
  guarded("reloading assets", [&] {
    hooks.reload_assets();
    // Reached only if the hook did not throw; guarded() swallows the exception, so this flag is
    // how the caller learns of it.
    ok = true;
  });
  return ok;
}

void Overlay::forget_learned() {
  if (!quorvel::forget_learned(learned_dir(config_file_))) {
    if (report_error)
      report_error("forget learned data: cannot remove " + learned_dir(config_file_).string());
    show_notice("Learned data could not be removed.");
    return;
  }
  show_notice(reload_assets() ? "Learned data forgotten." : "Learned data forgotten; restart the overlay.");
}

// When the folder cannot be examined the answer is true; a folder that is missing or empty gives
// false.
bool Overlay::has_learned_data() const {
  const std::filesystem::path dir = learned_dir(config_file_);
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return static_cast<bool>(ec);
  const bool empty = std::filesystem::is_empty(dir, ec);
  return ec || !empty;
}

// A notice goes before the learning note until its time runs out.
ColouredText Overlay::settings_note() const {
  if (!state.notice.empty() && wall_() < state.notice_until) return {state.notice, UI_TEXT};
  return learn_note_line(learning_note());
}

bool Overlay::game_outranks() const {
  const auto& keys = state.listener_ref.hotkeys;
  return keys && keys->focus().game_outranks_us;
}

void Overlay::shutdown() {
  if (shutting_down_) return;
  // Set before anything is stopped, so a second call, even one made from within these steps,
  // returns at once.
  shutting_down_ = true;
  if (auto& keys = state.listener_ref.hotkeys) keys->stop();
  if (auto& pad = state.listener_ref.pad) pad->stop();
  if (stop_announcer) stop_announcer();
  if (hooks.hud_destroy) {
    try {
      hooks.hud_destroy();
    } catch (...) {
      // A HUD window that cannot be destroyed does not hold up the exit.
    }
  }
  if (strip) strip->destroy();
}

void Overlay::drag_press(ScreenPoint pointer, ScreenPoint corner) {
  // Keeps the pointer's offset from the window's corner: pointer (110, 55) and corner (100, 50)
  // give (10, 5), so a move to (210, 95) puts the corner at (200, 90).
  drag_ = Drag{pointer.x - corner.x, pointer.y - corner.y, false};
}

std::optional<ScreenPoint> Overlay::drag_move(ScreenPoint pointer) {
  if (!drag_) return std::nullopt;
  drag_->moved = true;
  return ScreenPoint{pointer.x - drag_->x, pointer.y - drag_->y};
}

bool Overlay::drag_release(ScreenPoint corner) {
  if (!drag_) return false;
  bool moved = drag_->moved;
  drag_.reset();
  // A press and release without a move is a click: position and settings file stay as they were.
  if (!moved) return false;
  cfg_.x = corner.x;
  cfg_.y = corner.y;
  cfg_.position = Position::custom;
  save_config(cfg_, config_file_);
  return true;
}

}  // namespace quorvel
