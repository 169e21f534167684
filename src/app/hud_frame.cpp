#include "app/hud_frame.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/overlay.h"
#include "base/text.h"
#include "display/hud/hud_compose.h"
#include "timer/hill.h"

namespace quorvel {
namespace {

// Window rectangles far beyond any desktop would overflow the game-area arithmetic; they are refused
// before it, like a game area beyond 8K after it.
constexpr int MAX_WINDOW_SIDE = 1 << 16;
constexpr int MAX_WINDOW_COORD = 1 << 24;

void check_window(const GameWindow& w) {
  if (w.w > MAX_WINDOW_SIDE || w.h > MAX_WINDOW_SIDE || w.x > MAX_WINDOW_COORD || w.y > MAX_WINDOW_COORD) {
    throw std::runtime_error("game window " + std::to_string(w.w) + "x" + std::to_string(w.h) + " at " +
                             std::to_string(w.x) + "," + std::to_string(w.y) + " is out of range");
  }
}

void check_area(const GameArea& a) {
  if (a.gw > MAX_GAME_W || a.gh > MAX_GAME_H) {
    throw std::runtime_error("game area " + std::to_string(a.gw) + "x" + std::to_string(a.gh) +
                             " is larger than any screen it could be drawn over");
  }
}

// The time a capture of the clock is stamped with: the parts' steady clock, or the frame's own time.
double capture_time(const HudParts& hud, double now) {
  return hud.capture_clock ? hud.capture_clock() : now;
}

RgbaImage capture(const HudParts& hud, const GameArea& area, const FracBox& box) {
  const PixelBox r = capture_box(area, box);
  return hud.screen->capture_rect(r.left, r.top, r.right, r.bottom);
}

// One clock poll when due, from `clock_region` when the frame captured it already; whether a value was read.
// The countdowns follow the game's clock, read as `seconds` left at `now`.
void follow_clock(HudReading& reading, TimerModel& model, double seconds, double now) {
  model.sync_to_clock(seconds);
  reading.last_synced_at = now;
  reading.no_clock_since = 0;
  reading.clock_read_in_match = model.started();
}

bool poll_clock(HudParts& hud, HudReading& reading, AppState& state, TimerModel& model, const Settings& cfg,
                double now, const GameArea& a, const std::optional<RgbaImage>& clock_region) {
  bool read = false;
  if (!model.started()) reading.clock_read_in_match = false;
  if (now - reading.last_clock_poll >= CLOCK_POLL_SECS) {
    reading.last_clock_poll = now;
    const std::optional<int> clock =
        clock_region ? hud.reader->poll_region(*clock_region, a.gh, now) : hud.reader->poll(now);
    read = clock.has_value();
    if (clock && *clock <= 0) {
      // The clock ran out: the match is over.
      if (model.started()) model.reset();
      reading.last_synced_at = 0;
      reading.no_clock_since = 0;
      reading.last_banner.reset();
      hud.scenes.clock_read(0, now);
    } else if (clock) {
      follow_clock(reading, model, *clock, now);
      hud.scenes.clock_read(*clock, now);
    } else if (hud.reader->history().empty()) {
      // No clock on screen (lobby, loading screen, menus): the one time a loading screen can show.
      const std::optional<std::string> map = detect_map(hud, reading, state, cfg, now, a, model.running());
      if (map && find_map(*map) && *map != model.map_id()) model.select_map(*map);
      if (reading.no_clock_since == 0) {
        reading.no_clock_since = now;
      } else if (model.started() && reading.clock_read_in_match &&
                 now - reading.no_clock_since >= NO_CLOCK_RESET) {
        // Only a match whose clock was seen ends when the clock goes: one started by a key or the room
        // before any clock was read (a lobby, a game whose digits are not known yet) runs on.
        model.reset();
        reading.last_synced_at = 0;
        reading.no_clock_since = 0;
        hud.scenes.match_ended();
      }
    } else {
      // A clock is on screen though its reads do not agree yet.
      reading.no_clock_since = 0;
    }
  }
  if (reading.last_synced_at != 0 && now - reading.last_synced_at < SYNCED_SECS) {
    reading.sync_state = SyncState::synced;
  } else {
    reading.sync_state = reading.last_synced_at != 0 ? SyncState::coasting : SyncState::none;
  }
  return read;
}

std::optional<int> banner_seconds(std::string_view label) {
  for (const BannerMeaning& m : MEANING) {
    if (m.label == label) return m.clock_seconds;
  }
  return std::nullopt;
}

void look_for_gametype(HudParts& hud, HudReading& reading, const TimerModel& model, const Settings& cfg,
                       double now, const GameArea& a) {
  if (cfg.hill_timer != HillMode::automatic || reading.is_koth.has_value() || !model.started() ||
      !hud.gametype || !hud.gametype->available() || now - reading.last_gt_poll < GAMETYPE_POLL_SECS) {
    return;
  }
  reading.last_gt_poll = now;
  try {
    if (hud.gametype->detect(capture(hud, a, GAMETYPE_REGION)).label == "king") reading.is_koth = true;
  } catch (const std::exception&) {
    // A failed look finds nothing; the next one comes in GAMETYPE_POLL_SECS.
  }
}

}  // namespace

HudParts make_hud_parts(const Settings& cfg, const Screen& screen, const AssetFolder& folder,
                        const WindowFactory& make_window) {
  HudParts hud;
  hud.screen = &screen;
  hud.folder = &folder;
  hud.win = make_window();
  if (cfg.auto_sync) hud.reader = std::make_unique<ClockReader>(folder, screen);
  hud.mapper = std::make_unique<MapDetector>(folder);
  hud.banners = std::make_unique<BannerDetector>(folder);
  hud.hillwin = make_window();
  hud.gametype = std::make_unique<GametypeDetector>(folder);
  return hud;
}

void reload_hud_readers(HudParts& hud, const AssetFolder& folder) {
  std::unique_ptr<ClockReader> reader;
  if (hud.reader && hud.screen) reader = std::make_unique<ClockReader>(folder, *hud.screen);
  auto mapper = std::make_unique<MapDetector>(folder);
  auto banners = std::make_unique<BannerDetector>(folder);
  auto gametype = std::make_unique<GametypeDetector>(folder);
  hud.reader = std::move(reader);
  hud.mapper = std::move(mapper);
  hud.banners = std::move(banners);
  hud.gametype = std::move(gametype);
  hud.loading_test.reset();
  hud.assets.reset();
  hud.scale = 0;
  hud.folder = &folder;
}

HudMode hud_mode(const Settings& cfg, const AppState& state, bool running) {
  const bool map_unknown = cfg.auto_map && !state.map_confirmed && !state.no_map;
  if (state.hidden) return HudMode::hide;
  if (!running && cfg.idle_mode == IdleMode::hide) return HudMode::hide;
  if (!running && map_unknown) return HudMode::hide;
  if (map_unknown || state.no_map) return HudMode::dot;
  return HudMode::full;
}

namespace {

// What a look that named no map does with its loading verdict.
void count_unplaced(HudReading& reading, AppState& state, bool loading, bool running) {
  if (loading) {
    reading.unplaced += 1;
    if (reading.unplaced >= UNPLACED_LIMIT && !running) state.map_confirmed = false;
  } else {
    reading.unplaced = 0;
  }
}

}  // namespace

std::optional<std::string> detect_map(HudParts& hud, HudReading& reading, AppState& state,
                                      const Settings& cfg, double now, const GameArea& a, bool running) {
  if (!hud.mapper || !hud.mapper->available() || !cfg.auto_map) return std::nullopt;
  if (now - reading.last_map_poll < MAP_POLL_SECS) return std::nullopt;
  reading.last_map_poll = now;
  MapLookStart look;
  try {
    look = start_map_look(*hud.mapper, *hud.screen, a.gx, a.gy, a.gw, a.gh);
  } catch (const CaptureError&) {
    return std::nullopt;
  }
  if (look.found.label) {
    state.map_confirmed = true;
    state.no_map = false;
    reading.unplaced = 0;
    hud.scenes.known_loading();
  } else if (look.rest) {
    hud.loading_test = std::move(look.rest);
    hud.loading_test_area = a;
    hud.loading_test_print = std::move(look.print);
  } else {
    count_unplaced(reading, state, look.loading, running);
    if (look.loading) hud.scenes.unknown_loading(std::move(look.print), now);
  }
  return look.found.label;
}

bool banner_worth_checking(const TimerModel& model, const HudReading& reading, double) {
  if (!model.started()) return false;
  if (reading.no_clock_since != 0) return true;
  const double left = model.clock_left();
  return (left >= 55 && left <= 70) || (left >= 25 && left <= 40) || left <= 3;
}

std::optional<std::string> detect_banner(HudParts& hud, HudReading& reading, const TimerModel& model,
                                         const Settings& cfg, double now, const GameArea& a) {
  if (!hud.banners || !hud.banners->available() || !cfg.auto_banner) return std::nullopt;
  if (!banner_worth_checking(model, reading, now)) return std::nullopt;
  if (now - reading.last_banner_poll < BANNER_POLL_SECS) return std::nullopt;
  reading.last_banner_poll = now;
  RgbaImage region;
  try {
    region = capture(hud, a, BANNER_REGION);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::optional<std::string> label = hud.banners->detect(region).label;
  if (!label || label == reading.last_banner) return std::nullopt;
  reading.last_banner = label;
  return label;
}

namespace {

// Just learned: the learned digits read the clock in step over many captures, which is more than the
// reader's agreeing reads ask, so the countdowns follow that clock now.
void follow_learning(HudParts& hud, HudReading& reading, TimerModel& model, const Settings& cfg, double now) {
  if (!hud.learning) return;
  hud.learning->frame(now, capture_time(hud, now));
  const std::optional<ClockSeen> seen = hud.learning->take_clock_seen();
  const double since = seen ? capture_time(hud, now) - seen->time : 0;
  if (seen && hud.reader && cfg.auto_sync && since >= 0 && since < LEARNED_CLOCK_SECS &&
      seen->seconds - since > 0) {
    follow_clock(reading, model, seen->seconds - since, now);
  }
}

// Where the game is drawn; nothing, with the column hidden, when no plausible game window is found.
std::optional<GameArea> find_game_area(HudParts& hud, HudReading& reading) {
  const std::optional<GameWindow> window = hud.screen->find_game_window();
  if (!window) {
    hud.win->show(false);
    reading.sync_state = SyncState::none;
    return std::nullopt;
  }
  if (!plausible(window->x, window->y, window->w, window->h)) {
    hud.win->show(false);
    return std::nullopt;
  }
  check_window(*window);
  const GameArea a = game_area(*window);
  check_area(a);
  return a;
}

// The second half of last frame's loading-screen look, on the same game area; any other frame drops it.
void finish_loading_look(HudParts& hud, HudReading& reading, AppState& state, const TimerModel& model,
                         const std::optional<LoadingTest>& pending, const GameArea& a, double now) {
  if (!pending || !(hud.loading_test_area == a)) return;
  try {
    const bool loading = pending->finish(*hud.screen);
    count_unplaced(reading, state, loading, model.running());
    if (loading) hud.scenes.unknown_loading(std::move(hud.loading_test_print), now);
  } catch (const CaptureError&) {
    // A failed capture makes the look find nothing.
  }
}

// The clock. While the overlay learns the clock's digits, or watches for a clock to learn by itself (the
// clock is read by its reader), its region is captured every frame for the learner, and that capture
// serves the clock's poll as well.
void look_at_clock(HudParts& hud, HudReading& reading, AppState& state, TimerModel& model,
                   const Settings& cfg, double now, const GameArea& a) {
  std::optional<RgbaImage> clock_region;
  const bool reading_clock = cfg.auto_sync && hud.reader;
  if (hud.learning && (hud.learning->capturing() || reading_clock)) {
    try {
      clock_region = capture(hud, a, clock_reader::ROI_FRAC);
      hud.learning->add(*clock_region, a.gh, capture_time(hud, now));
    } catch (const CaptureError&) {
      // A missing capture is a gap the learner judges.
    }
  }
  if (reading_clock) {
    const bool clock_read = poll_clock(hud, reading, state, model, cfg, now, a, clock_region);
    if (hud.learning) hud.learning->watch(now, clock_read);
  } else {
    reading.sync_state = model.running() ? SyncState::synced : SyncState::none;
  }
}

// A banner the game shows: the end of the match, or a time on its clock. A new last_synced_at shows in
// sync_state from the next frame.
void act_on_banner(HudParts& hud, HudReading& reading, TimerModel& model, const Settings& cfg, double now,
                   const GameArea& a) {
  const std::optional<std::string> banner = detect_banner(hud, reading, model, cfg, now, a);
  if (!banner) return;
  if (*banner == "game_over") {
    if (model.started()) model.reset();
    reading.last_synced_at = 0;
    hud.scenes.match_ended();
  } else if (const std::optional<int> seconds = banner_seconds(*banner)) {
    model.sync_to_clock(*seconds);
    reading.last_synced_at = now;
  }
}

// Learning maps and banners: the banner region when the learner asks for it, and what its worker has
// finished.
void learn_scenes(HudParts& hud, AppState& state, const Settings& cfg, double now, const GameArea& a) {
  if (hud.banners && cfg.auto_banner && hud.scenes.wants_banner_capture(now)) {
    try {
      hud.scenes.add_banner_capture(capture(hud, a, BANNER_REGION), now);
    } catch (const CaptureError&) {
      // A missing capture leaves fewer to learn from.
    }
  }
  const SceneLearning::Collected learned = hud.scenes.collect(hud.mapper.get(), hud.banners.get(), now);
  if (learned.maps) hud.mapper = std::make_unique<MapDetector>(*hud.folder);
  if (learned.banners) hud.banners = std::make_unique<BannerDetector>(*hud.folder);
  if (!learned.notice.empty()) {
    state.notice = learned.notice;
    state.notice_until = now + NOTICE_SECS;
  }
}

// The asset set follows the game area's height.
void fit_assets(HudParts& hud, const GameArea& a) {
  const double scale = static_cast<double>(a.gh) / REF_H;
  if (hud.assets && std::abs(scale - hud.scale) <= SCALE_EPSILON) return;
  hud.assets.reset();
  hud.scale = 0;
  hud.column = {};
  hud.hill = {};
  hud.assets = std::make_unique<Assets>(*hud.folder, scale);
  hud.scale = scale;
}

ComposeOptions compose_options(const HudParts& hud, const HudReading& reading, const AppState& state,
                               const TimerModel& model, const Settings& cfg, double now) {
  ComposeOptions o;
  o.sync_state = reading.sync_state;
  o.scale = hud.scale;
  o.assets = hud.assets.get();
  o.scrim_alpha = cfg.scrim_alpha;
  o.phase = std::fmod(now, FLASH_PERIOD) / FLASH_PERIOD;
  if (o.phase < 0) o.phase += 1.0;
  o.idle = !model.running() && cfg.idle_mode == IdleMode::shrink;
  o.anchor = word(cfg.anchor);
  // The notice line goes under the column; a player who hid the overlay has hidden it too.
  o.notice = state.hud_notice && !state.hidden ? &*state.hud_notice : nullptr;
  return o;
}

// Shows a picture in the column window at its place in the game area. `kept`: the column memo's
// picture, which the window need not be sent again where it already has it.
void show_column(HudParts& hud, const GameArea& a, const HudImage& picture, bool kept, bool changed) {
  const std::pair<int, int> at{a.gx + picture.dx, a.gy + picture.dy};
  hud.win->show(true);
  if (!kept || changed || hud.column_sent != at) {
    hud.column_sent.reset();
    hud.win->update(picture.image, at.first, at.second);
    if (kept) hud.column_sent = at;
  }
  hud.win->raise_above();
  hud.win->pump(PUMP_LIMIT);
}

// The column as much as the mode draws, with the notice under it. False when none of it is drawn (the
// hill marker is then hidden too): a notice still shows, alone, where the column would stand.
bool draw_column(HudParts& hud, const HudReading& reading, const AppState& state, const TimerModel& model,
                 const Settings& cfg, double now, const GameArea& a) {
  const HudMode mode = hud_mode(cfg, state, model.running());
  const ComposeOptions o = compose_options(hud, reading, state, model, cfg, now);
  if (mode == HudMode::hide) {
    const HudImage notice = o.notice ? compose_notice(*o.notice, o) : HudImage{};
    if (notice.image.empty()) hud.win->show(false);
    if (hud.hillwin) hud.hillwin->show(false);
    if (!notice.image.empty()) show_column(hud, a, notice, false, true);
    return false;
  }
  std::vector<HudRow> rows;
  std::string map_shown(DOT);
  if (mode != HudMode::dot) {
    rows = rows_for(model);
    map_shown = model.map_id();
  }
  bool changed = false;
  const HudImage& column = hud.column.picture(rows, map_shown, o, changed);
  show_column(hud, a, column, true, changed);
  return true;
}

// The King of the Hill marker, while a hill match runs.
void draw_hill(HudParts& hud, const HudReading& reading, const TimerModel& model, const Settings& cfg,
               const GameArea& a) {
  if (!hud.hillwin) return;
  const std::optional<HillView> hill = hill_view(model, cfg.hill_timer, reading.is_koth);
  if (!hill || !model.running()) {
    hud.hillwin->show(false);
    return;
  }
  bool changed = false;
  const HudImage& marker =
      hud.hill.picture(hill->first, hill->second, hud.scale, hud.assets.get(), true, changed);
  const std::pair<int, int> at{a.gx + marker.dx, a.gy + marker.dy};
  hud.hillwin->show(true);
  if (changed || hud.hill_sent != at) {
    hud.hill_sent.reset();
    hud.hillwin->update(marker.image, at.first, at.second);
    hud.hill_sent = at;
  }
  hud.hillwin->raise_above();
}

}  // namespace

void render_hud(HudParts& hud, HudReading& reading, AppState& state, TimerModel& model, const Settings& cfg,
                double now) {
  follow_learning(hud, reading, model, cfg, now);
  const std::optional<LoadingTest> pending = std::exchange(hud.loading_test, std::nullopt);
  const std::optional<GameArea> area = find_game_area(hud, reading);
  if (!area) return;
  const GameArea& a = *area;
  hud.scenes.observe_map(state.no_map ? std::nullopt : std::optional<std::string>(model.map_id()), now);
  finish_loading_look(hud, reading, state, model, pending, a, now);
  look_at_clock(hud, reading, state, model, cfg, now, a);
  act_on_banner(hud, reading, model, cfg, now, a);
  learn_scenes(hud, state, cfg, now, a);
  fit_assets(hud, a);
  if (!draw_column(hud, reading, state, model, cfg, now, a)) return;
  look_for_gametype(hud, reading, model, cfg, now, a);
  if (!model.started()) reading.is_koth.reset();
  draw_hill(hud, reading, model, cfg, a);
}

}  // namespace quorvel
