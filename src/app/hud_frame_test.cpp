// The HUD frame against the real clock reader and detectors, reading frames of the game simulator that
// a simulated desktop renders for each capture, with recording layered windows and a fake clock.

#include "app/hud_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/overlay.h"
#include "display/hud/hud_compose.h"
#include "gamesim/gamesim.h"
#include "support/fake_clock.h"
#include "support/settings_with.h"
#include "support/temp_dir.h"
#include "support/windows.h"
#include "timer/hill.h"
#include "vision/npy.h"

namespace quorvel {
namespace {

using test_support::QuietWindow;
using test_support::RecordingWindow;

// What the game shows. A loading screen covers everything else.
struct Scene {
  // Seconds left on the game's clock, so 870 is shown as 14:30. Empty draws no clock, which is how
  // a test takes the clock away.
  std::optional<int> clock;
  std::optional<std::string> loading;
  std::optional<std::string> banner;
  std::optional<std::string> gametype;
};

// A desktop holding the game's window; every capture is drawn by the simulator for the rectangle asked.
class SimScreen final : public Screen {
 public:
  // Empty means the game is not running: finding it returns nothing and a capture throws.
  std::optional<GameWindow> window;
  Scene scene;
  bool fail_captures = false;
  // When set, the window is found this many more times and then is gone.
  std::optional<int> finds_left;
  // The captures that succeeded, in desktop pixels and in order. Nothing clears the list, so the
  // counting methods below give totals since the screen was made; a test that wants a span
  // compares two counts. Mutable because capture_rect is const in the interface.
  mutable std::vector<PixelBox> captures;
  mutable int found = 0;

  void place(int gw, int gh, int x = 0, int y = 0) { window = GameWindow{nullptr, x, y, gw, gh}; }

  // With a count in finds_left, each call that finds the window uses one up and later calls find
  // nothing, although `window` itself stays set. A test can so let the frame find the game and the
  // reader right after it lose it.
  std::optional<GameWindow> find_game_window() const override {
    ++found;
    if (finds_left) {
      if (*finds_left <= 0) return std::nullopt;
      // The interface makes this method const and the field is not mutable, hence the cast. It is
      // sound as long as no SimScreen object is itself declared const.
      --*const_cast<SimScreen*>(this)->finds_left;
    }
    return window;
  }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    // Thrown before the capture is recorded, so a refused capture does not count as a look.
    if (fail_captures || !window) throw CaptureError("capture: the desktop refused");
    captures.push_back({left, top, right, bottom});
    const GameArea a = game_area(*window);
    // The simulator draws in coordinates of the game area, so the desktop rectangle is moved by
    // the area's corner: a capture starting 100 pixels right of gx starts at 100 in the frame,
    // wherever the window stands.
    sim::Frame f(a.gw, a.gh, PixelBox{left - a.gx, top - a.gy, right - a.gx, bottom - a.gy});
    if (scene.loading) {
      sim::draw_loading(f, *scene.loading);
      // Returning here keeps the clock, banner and gametype off a loading screen even when the
      // scene still has them set.
      return std::move(f.image());
    }
    f.backdrop(sim::Backdrop::gradient, 11);
    if (scene.clock) sim::draw_clock(f, sim::standin_glyphs(), *scene.clock);
    if (scene.banner) sim::draw_banner(f, *scene.banner);
    if (scene.gametype) sim::draw_gametype(f, *scene.gametype);
    return std::move(f.image());
  }
  // Captures of a fraction box of the game area since the last call.
  int captures_of(const FracBox& box) const {
    // The box is worked out from the window as it stands now and must match to the pixel, so
    // captures made before the window was resized or moved no longer count.
    const PixelBox want = capture_box(game_area(*window), box);
    int n = 0;
    for (const PixelBox& c : captures) n += c == want ? 1 : 0;
    return n;
  }
  // Loading-screen looks since the last call: each captures the diagram's box of the load region once.
  int map_looks() const {
    // The diagram's fractions are first made relative to the load region, turned into pixels of
    // that region's size and then shifted by its corner. Taking them straight from the game area
    // could round to a neighbouring pixel and match no capture.
    const GameArea a = game_area(*window);
    const PixelBox region = capture_box(a, LOAD_REGION);
    const PixelBox d = fraction_box(relative_to(SCHEMATIC, LOAD_REGION), region.width(), region.height());
    const PixelBox want{region.left + d.left, region.top + d.top, region.left + d.right,
                        region.top + d.bottom};
    int n = 0;
    for (const PixelBox& c : captures) n += c == want ? 1 : 0;
    return n;
  }
};

// A whole HUD with real readers over the simulated desktop. The order of the members matters: the
// clock comes before the model that takes its time from it, and the parts come after the screen
// they point to, so they are destroyed first.
struct Rig {
  test_support::FakeClock clock;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model;
  SimScreen screen;
  HudReading reading;
  AppState state;
  // Borrowed pointers in the order the windows were made; `hud` owns the windows, so these hold
  // only while it keeps them.
  std::vector<RecordingWindow*> windows;
  HudParts hud;
  RecordingWindow* win = nullptr;
  RecordingWindow* hill = nullptr;

  // The width is made 16:9 from the height, so by default the game area fills the window: 1440
  // gives 2560 by 1440 and a drawing scale of 1, 1080 gives 1920 and 0.75.
  explicit Rig(const char* map = "pit", int gh = 1440) : model(map, clock.fn()) {
    screen.place(gh * 16 / 9, gh);
    hud = make_hud_parts(cfg, screen, sim::standin_hud_asset_folder(), [this] {
      auto w = std::make_unique<RecordingWindow>();
      windows.push_back(w.get());
      return w;
    });
    // Which window is which follows only from the order make_hud_parts asks for them: the column
    // first, the hill marker second.
    win = windows.at(0);
    hill = windows.at(1);
    state.map_confirmed = true;  // most cases start from a known map
  }
  // Does not move the clock, so a frame right after another falls on the same instant and its
  // looks are not due again.
  void frame() { render_hud(hud, reading, state, model, cfg, clock.t); }
  // One frame `secs` after the last.
  void step(double secs = 0.2) {
    clock.t += secs;
    frame();
  }
  // The game's clock counting down from `from`, one frame a second.
  void run_clock(int from, int frames) {
    // The clock moves on a second before each frame, in step with the number shown, so consecutive
    // reads agree. run_clock(600, 2) shows 600 and then 599; two frames are the fewest that make
    // the model follow.
    for (int i = 0; i < frames; ++i) {
      screen.scene.clock = from - i;
      step(1.0);
    }
  }
};

TEST(HudFrame, CreatesItsPartsInOrderAndTheReaderOnlyWithAutoSync) {
  for (const char* auto_sync : {"yes", "no"}) {
    Settings cfg = test_support::settings_with({{"auto_sync", auto_sync}});
    SimScreen screen;
    int windows = 0;
    HudParts hud = make_hud_parts(cfg, screen, sim::standin_hud_asset_folder(), [&] {
      ++windows;
      return std::make_unique<RecordingWindow>();
    });
    EXPECT_EQ(windows, 2);
    EXPECT_TRUE(hud.win && hud.hillwin && hud.mapper && hud.banners && hud.gametype);
    EXPECT_EQ(hud.reader != nullptr, std::string(auto_sync) == "yes");
    EXPECT_FALSE(hud.assets) << "the asset set is made by the first frame";
  }
}

// The bad map file stops the map detector, which is made after the column window and before the
// hill window, so one window already exists when the exception leaves.
TEST(HudFrame, APartThatCannotBeMadeFailsTheWholeAndDestroysTheColumnWindow) {
  MemoryAssetFolder broken = sim::standin_hud_asset_folder();
  broken.add("maps/zzz.npy", "not an array");
  SimScreen screen;
  std::vector<std::unique_ptr<RecordingWindow>> kept;
  bool column_gone = false;
  struct Watched final : QuietWindow {
    // Points to a flag outside the window, since the window is gone by the time the flag is read.
    bool* gone;
    explicit Watched(bool* g) : gone(g) {}
    ~Watched() override { *gone = true; }
  };
  EXPECT_ANY_THROW(make_hud_parts(DEFAULT_SETTINGS(), screen, broken,
                                  [&] { return std::unique_ptr<LayeredWindow>(new Watched(&column_gone)); }));
  EXPECT_TRUE(column_gone);

  int made = 0;
  // The failure of the second window must come out with its own type, not wrapped or replaced.
  EXPECT_THROW(make_hud_parts(DEFAULT_SETTINGS(), screen, sim::standin_hud_asset_folder(),
                              [&]() -> std::unique_ptr<LayeredWindow> {
                                if (++made == 2) throw std::runtime_error("no second window");
                                return std::make_unique<RecordingWindow>();
                              }),
               std::runtime_error);
}

TEST(HudFrame, ReloadingMakesTheReadersAgainFromTheNewFolderOrKeepsTheOldOnes) {
  SimScreen screen;
  HudParts hud = make_hud_parts(DEFAULT_SETTINGS(), screen, sim::standin_hud_asset_folder(),
                                [] { return std::make_unique<RecordingWindow>(); });
  // No frame has run here, so the asset set is put in by hand; otherwise neither keeping it on
  // failure nor dropping it on success could be seen.
  hud.assets = std::make_unique<Assets>(sim::standin_hud_asset_folder(), 1.0);
  hud.scale = 1.0;
  const LayeredWindow* column = hud.win.get();
  const MapDetector* mapper = hud.mapper.get();

  MemoryAssetFolder broken = sim::standin_hud_asset_folder();
  broken.add("maps/zzz.npy", "not an array");
  EXPECT_ANY_THROW(reload_hud_readers(hud, broken));
  // The map detector is the part that fails, so the same address here shows that the old one was
  // not given up before its replacement existed.
  EXPECT_EQ(hud.mapper.get(), mapper);
  EXPECT_EQ(hud.folder, &sim::standin_hud_asset_folder());
  EXPECT_TRUE(hud.assets);

  MemoryAssetFolder learned = sim::standin_hud_asset_folder();
  // An array of the fingerprint's own height and width is accepted as one more map reference,
  // whatever its values.
  learned.add("maps/zzz.npy", write_npy_f4(Matrix(HASH_H, HASH_W, 0.01)));
  reload_hud_readers(hud, learned);
  EXPECT_EQ(hud.folder, &learned);
  // The expected count comes from a fresh detector on the plain folder, so adding maps to the
  // simulator does not break the test.
  EXPECT_EQ(hud.mapper->references().size(),
            MapDetector(sim::standin_hud_asset_folder()).references().size() + 1);
  EXPECT_TRUE(hud.reader && hud.banners && hud.gametype);
  EXPECT_FALSE(hud.assets) << "the next frame draws with the new glyphs";
  EXPECT_EQ(hud.win.get(), column);
}

TEST(HudFrame, NoGameWindowHidesTheColumnAndForgetsTheSyncButLeavesTheHill) {
  Rig r("construct");
  // Set by hand so that the return to none is a visible change and not just the starting value.
  r.reading.sync_state = SyncState::synced;
  r.screen.window.reset();
  r.frame();
  EXPECT_EQ(r.win->shows, std::vector<bool>{false});
  EXPECT_EQ(r.reading.sync_state, SyncState::none);
  EXPECT_TRUE(r.hill->shows.empty());
  EXPECT_TRUE(r.win->updates.empty());
}

TEST(HudFrame, AMinimisedOrTinyGameHidesTheColumnAndKeepsTheSyncState) {
  static const GameWindow cases[] = {
      {nullptr, -32000, -32000, 160, 28},  // minimised
      {nullptr, 0, 0, 0, 0},               // zero-sized
      {nullptr, 100, 100, 639, 360},       // mid-restore
  };
  for (const GameWindow& w : cases) {
    Rig r;
    r.reading.sync_state = SyncState::coasting;
    r.screen.window = w;
    r.frame();
    EXPECT_EQ(r.win->shows, std::vector<bool>{false}) << w.x << " " << w.w;
    // Unlike a missing window, a window that is only too small keeps the sync state, so a game
    // restored a moment later carries on where it was.
    EXPECT_EQ(r.reading.sync_state, SyncState::coasting);
    EXPECT_TRUE(r.screen.captures.empty());
  }
}

// The poll time starts at 0, far enough behind the clock that the first look is due at once. Four
// steps of 0.2 s stay short of the one-second cadence and the fifth reaches it.
TEST(HudFrame, TheFirstFrameReadsTheClockAtOnceAndThenOnceASecond) {
  Rig r;
  r.screen.scene.clock = 870;
  r.frame();
  EXPECT_EQ(r.reading.last_clock_poll, r.clock.t);
  EXPECT_EQ(r.screen.captures_of(clock_reader::ROI_FRAC), 1);
  for (int i = 0; i < 4; ++i) r.step(0.2);  // 0.8 s later: not yet
  EXPECT_EQ(r.screen.captures_of(clock_reader::ROI_FRAC), 1);
  r.step(0.2);
  EXPECT_EQ(r.screen.captures_of(clock_reader::ROI_FRAC), 2);
}

TEST(HudFrame, AClockReadStartsAnIdleModelAndSyncsForSixSecondsThenCoasts) {
  Rig r;
  r.screen.scene.clock = 871;
  r.frame();
  EXPECT_FALSE(r.model.started()) << "one read is not trusted";
  r.screen.scene.clock = 870;  // 14:30, agreeing with the read a second ago
  r.step(1.0);
  ASSERT_TRUE(r.model.running());
  // The game clock counts down from 15:00 and the model counts up: 900 - 870 = 30 seconds played.
  EXPECT_NEAR(r.model.game_seconds(), 30.0, 1e-9);
  EXPECT_EQ(r.reading.sync_state, SyncState::synced);
  const double synced_at = r.clock.t;
  r.screen.scene.clock.reset();
  r.screen.scene.gametype = "slayer";  // a clock that stops reading: only the model runs on
  // Steps on to 5.5 s after the reading, all still synced. The step after the loop lands on 6.0 s,
  // which already coasts, so the limit itself is outside the synced span.
  while (r.clock.t + 0.5 - synced_at < SYNCED_SECS) {
    r.step(0.5);
    EXPECT_EQ(r.reading.sync_state, SyncState::synced) << r.clock.t - synced_at;
  }
  r.step(0.5);  // six seconds after the reading
  EXPECT_EQ(r.reading.sync_state, SyncState::coasting);
  EXPECT_EQ(r.win->updates.size(), static_cast<std::size_t>(r.win->raises));
  EXPECT_GT(r.win->pumps, 0);
}

TEST(HudFrame, AClockAtZeroResetsAStartedMatchAndForgetsTheBanner) {
  Rig r;
  r.model.start();
  r.reading.last_banner = "thirty_seconds";
  r.reading.last_synced_at = r.clock.t;
  // The 0:01 is there to be agreed with: a single read of 0:00 would not be trusted, and the match
  // would not end on it.
  r.run_clock(1, 2);  // 0:01 then 0:00
  EXPECT_FALSE(r.model.started());
  EXPECT_EQ(r.reading.last_banner, std::nullopt);
  // Back to 0, so the next match does not start out looking synced because of the last one.
  EXPECT_EQ(r.reading.last_synced_at, 0);
}

// The clock is lost at `first`, which starts the stretch. The loop stops at 9 s with the match
// still on, and the next step reaches 10 s and ends it. A no_clock_since of 0 means that no such
// stretch is open.
TEST(HudFrame, TenSecondsWithoutAClockResetAMatchWhoseClockWasRead) {
  Rig r;
  r.run_clock(500, 3);
  ASSERT_TRUE(r.model.started());
  r.screen.scene.clock.reset();
  r.step(1.0);
  const double first = r.clock.t;
  EXPECT_EQ(r.reading.no_clock_since, first) << "the first poll only records the time";
  while (r.clock.t + 1.0 - first < NO_CLOCK_RESET) r.step(1.0);
  EXPECT_TRUE(r.model.started());
  r.step(1.0);
  EXPECT_FALSE(r.model.started());
  EXPECT_EQ(r.reading.no_clock_since, 0);
}

// A lobby of minutes with no clock, then a start by key or by the room: no clock was read since, so the
// missing clock is no reason to end the match. Once the clock shows and goes again, it is.
TEST(HudFrame, AMatchStartedWithoutAClockRunsOnUntilAClockIsReadAndLost) {
  // The idle times cover no lobby at all, one just past the ten-second limit and one far past it,
  // so a stretch without a clock that began before the start is shown not to end the new match.
  for (const double idle : {0.0, 11.0, 180.0}) {
    Rig r;
    for (double t = 0; t < idle; t += 1.0) r.step(1.0);
    r.model.start();
    for (int i = 0; i < 40; ++i) r.step(1.0);
    EXPECT_TRUE(r.model.started()) << "idle " << idle << " s, then started";
    EXPECT_TRUE(r.model.running());
    r.run_clock(700, 3);
    r.screen.scene.clock.reset();
    // The first of these frames opens the stretch without a clock, the eleventh is 10 s later and
    // ends the match, and the twelfth is to spare.
    for (int i = 0; i < 12; ++i) r.step(1.0);
    EXPECT_FALSE(r.model.started()) << "idle " << idle << " s: the clock read and then lost ends the match";
  }
}

TEST(HudFrame, AClockSeenButNotYetAgreedCancelsTheNoClockStretch) {
  Rig r;
  r.model.start();
  r.frame();
  // Without an open stretch the check after the next step would prove nothing.
  ASSERT_NE(r.reading.no_clock_since, 0);
  // One read is not enough to move the model, but it does show that the clock is back, so the wait
  // for a lost clock starts over.
  r.screen.scene.clock = 500;
  r.step(1.0);
  EXPECT_EQ(r.reading.no_clock_since, 0);
  EXPECT_TRUE(r.model.started());
}

TEST(HudFrame, ALoadingScreenSwitchesToItsMapOrConfirmsTheModelsOwn) {
  {
    Rig r("pit");
    r.model.start();
    r.state.map_confirmed = false;
    r.screen.scene.loading = "narrows";
    r.frame();
    EXPECT_EQ(r.model.map_id(), "narrows");
    // The match on the old map cannot go on under a new one. In the second half the loading screen
    // names the map already in use, and there the running match is left alone.
    EXPECT_FALSE(r.model.started()) << "a new map clears the clock";
    EXPECT_TRUE(r.state.map_confirmed);
  }
  {
    Rig r("narrows");
    r.model.start();
    r.state.map_confirmed = false;
    r.clock.t += 5;
    r.screen.scene.loading = "narrows";
    r.frame();
    EXPECT_EQ(r.model.map_id(), "narrows");
    EXPECT_TRUE(r.model.started());
    // The five seconds since the start are still counted, so confirming the map neither restarted
    // nor stopped the match.
    EXPECT_NEAR(r.model.game_seconds(), 5.0, 1e-9);
    EXPECT_TRUE(r.state.map_confirmed);
  }
}

TEST(HudFrame, LoadingLooksComeEveryTwoSecondsOnlyWhileNoClockShows) {
  Rig r;
  r.screen.scene.loading = "pit";
  for (int i = 0; i < 25; ++i) r.step(0.2);  // 5 s
  // Looks fall at 0.2, 2.2 and 4.2 s.
  EXPECT_EQ(r.screen.map_looks(), 3);
  r.screen.scene.loading.reset();
  r.run_clock(800, 4);
  // Counted only now because the clock has to be read and agreed before the loading looks stop;
  // the first of the four frames may still hold one. The next six seconds would have room for
  // three.
  const int before = r.screen.map_looks();
  r.run_clock(796, 6);
  EXPECT_EQ(r.screen.map_looks(), before);
}

// Each unplaceable loading screen takes two frames: a look that names no map leaves the loading
// test, and the next frame makes it and counts. The second count reaches UNPLACED_LIMIT, and with
// the clock stopped the map is no longer confirmed.
TEST(HudFrame, TwoUnplaceableLoadingScreensWhileStoppedMakeTheMapUnknown) {
  Rig r;
  r.screen.scene.loading = "sandtrap";
  r.frame();
  EXPECT_EQ(r.reading.unplaced, 0) << "the loading test is left for the next frame";
  r.step(0.2);
  EXPECT_TRUE(r.state.map_confirmed);
  EXPECT_EQ(r.reading.unplaced, 1);
  r.step(2.0);
  r.step(0.2);
  EXPECT_FALSE(r.state.map_confirmed);
  const std::size_t drawn = r.win->updates.size();
  r.step(2.0);
  EXPECT_EQ(r.win->updates.size(), drawn) << "stopped with the map unknown hides the HUD";
  EXPECT_FALSE(r.win->visible);

  // The same screens at the same times with the clock running: the count still reaches 2, so only
  // the running clock keeps the map confirmed.
  Rig running;
  running.model.start();
  running.screen.scene.loading = "sandtrap";
  running.frame();
  running.step(0.2);
  running.step(2.0);
  running.step(0.2);
  EXPECT_EQ(running.reading.unplaced, 2);
  EXPECT_TRUE(running.state.map_confirmed) << "while the clock runs the confirmation stands";
}

TEST(HudFrame, ALoadingTestLeftForTheNextFrameIsDroppedWhenTheGameAreaChanges) {
  // The second half is made on the next frame only over the same game area, and a failed capture there
  // finds nothing; a recognised map or a look that is not a loading screen counts at once.
  Rig r;
  r.screen.scene.loading = "sandtrap";
  r.frame();
  // Boxes measured on the 2560 by 1440 area do not fit this one, so the waiting test is thrown
  // away without counting.
  r.screen.place(1920, 1080);
  r.step(0.2);
  EXPECT_EQ(r.reading.unplaced, 0);
  EXPECT_FALSE(r.hud.loading_test);
  // Now 2.2 s after the first look, so a new one is due and leaves its test on the new area.
  r.step(2.0);
  ASSERT_TRUE(r.hud.loading_test);
  r.step(0.2);
  EXPECT_EQ(r.reading.unplaced, 1);
  r.step(2.0);
  ASSERT_TRUE(r.hud.loading_test);
  // Only the second half fails here. The waiting test is used up all the same and not tried again,
  // and the count neither rises nor falls.
  r.screen.fail_captures = true;
  r.step(0.2);
  r.screen.fail_captures = false;
  EXPECT_EQ(r.reading.unplaced, 1);
  EXPECT_FALSE(r.hud.loading_test);
  r.screen.scene.loading = "narrows";
  r.step(2.0);
  EXPECT_FALSE(r.hud.loading_test);
  // A map that was recognised ends the row of unplaced screens, so two of them must follow each
  // other directly to make the map unknown.
  EXPECT_EQ(r.reading.unplaced, 0);
  EXPECT_EQ(r.model.map_id(), "narrows");
}

// The order shown by the rows: the player's hide wins over everything, then the idle mode "hide"
// while stopped. With auto_map on and the map unconfirmed, a running clock or no_map gives the dot
// and anything else hides. The rest is full, and that includes a stopped "shrink", whose rows are
// left out later.
TEST(HudMode, FirstMatchingRowWins) {
  static const struct {
    bool hidden, running, confirmed, no_map;
    const char* idle_mode;
    const char* auto_map;
    HudMode mode;
  } cases[] = {
      {true, true, true, false, "shrink", "yes", HudMode::hide},
      {true, true, false, true, "full", "no", HudMode::hide},
      {false, false, true, false, "hide", "yes", HudMode::hide},
      {false, false, true, false, " HIDE ", "yes", HudMode::hide},
      {false, false, false, false, "shrink", "yes", HudMode::hide},
      {false, true, false, false, "shrink", "yes", HudMode::dot},
      {false, true, false, true, "shrink", "yes", HudMode::dot},
      {false, false, false, true, "shrink", "yes", HudMode::dot},
      {false, false, false, true, "hide", "yes", HudMode::hide},
      {false, false, false, false, "shrink", "no", HudMode::full},
      {false, true, false, false, "full", "no", HudMode::full},
      {false, false, true, false, "full", "yes", HudMode::full},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Goes through the settings parser, so " HIDE " also checks that spaces and case make no
    // difference.
    Settings cfg = test_support::settings_with({{"idle_mode", c.idle_mode}, {"auto_map", c.auto_map}});
    AppState s;
    s.hidden = c.hidden;
    s.map_confirmed = c.confirmed;
    s.no_map = c.no_map;
    EXPECT_EQ(hud_mode(cfg, s, c.running), c.mode) << "case " << i;
    ++i;
  }
}

TEST(HudFrame, TheDotHasNoRowsAndShrinkDrawsOnlyTheMapLineWhileStopped) {
  // Three rigs, one for each picture: the dot needs an unconfirmed map and a running clock, the
  // second keeps the default idle mode, and the third asks for the full column while stopped.
  Rig dot;
  dot.state.map_confirmed = false;
  dot.model.start();
  dot.frame();
  Rig shrink;
  shrink.frame();
  Rig full;
  full.cfg.idle_mode = IdleMode::full;
  full.frame();
  ASSERT_EQ(dot.win->updates.size(), 1u);
  ASSERT_EQ(shrink.win->updates.size(), 1u);
  ASSERT_EQ(full.win->updates.size(), 1u);
  const auto d = dot.win->updates[0], s = shrink.win->updates[0], f = full.win->updates[0];
  EXPECT_LT(s.h, f.h) << "shrink: the map line without rows";
  EXPECT_LT(d.h, f.h);
  // The picture the composer makes for the same inputs, at the same place.
  ComposeOptions o;
  o.sync_state = SyncState::none;
  // The frame's own asset set is used, so the expected picture has the same scale and glyphs. The
  // fake clock has not moved since the frame, so rows_for gives the same rows too.
  o.assets = full.hud.assets.get();
  const HudImage expected = compose(rows_for(full.model), "pit", o);
  EXPECT_EQ(f.w, expected.image.width);
  EXPECT_EQ(f.h, expected.image.height);
  EXPECT_EQ(f.x, expected.dx);
  EXPECT_EQ(f.y, expected.dy);
}

TEST(HudFrame, AnAnchorIsUsedTrimmedAndAWrongCaseFallsBack) {
  static const struct {
    const char* setting;
    const char* used;
  } cases[] = {
      {" grenade-left ", "grenade-left"}, {"Weapon-Right", "weapon-right"}, {"shield-above", "shield-above"}};
  for (const auto& c : cases) {
    Rig r;
    r.cfg.anchor = test_support::settings_with({{"anchor", c.setting}}).anchor;
    r.frame();
    ComposeOptions o;
    o.sync_state = SyncState::none;
    o.assets = r.hud.assets.get();
    o.anchor = c.used;
    // A stopped rig in its default idle mode draws only the map line, so the expected picture
    // needs `idle` and no rows.
    o.idle = true;
    const HudImage expected = compose({}, "pit", o);
    ASSERT_EQ(r.win->updates.size(), 1u);
    EXPECT_EQ(r.win->updates[0].x, expected.dx) << c.setting;
    EXPECT_EQ(r.win->updates[0].w, expected.image.width) << c.setting;
  }
}

TEST(HudFrame, TheNoticeStandsAloneWhileTheColumnHidesAndGoesUnderItOtherwise) {
  const HudNotice notice{"LEARNING THE CLOCK", false};
  // Called only after a frame, since that is what builds the asset set. The options keep the
  // address of `notice`, which lives to the end of the test.
  auto options = [&](const Rig& r) {
    ComposeOptions o;
    o.sync_state = SyncState::none;
    o.assets = r.hud.assets.get();
    o.notice = &notice;
    return o;
  };
  // Stopped on an unknown map the column hides; the notice shows alone at its place, the hill stays hidden.
  Rig alone;
  alone.state.map_confirmed = false;
  alone.state.hud_notice = notice;
  alone.frame();
  ASSERT_EQ(alone.win->updates.size(), 1u);
  EXPECT_TRUE(alone.win->visible);
  EXPECT_FALSE(alone.hill->visible);
  const HudImage expected_alone = compose_notice(notice, options(alone));
  EXPECT_EQ(alone.win->updates[0].w, expected_alone.image.width);
  EXPECT_EQ(alone.win->updates[0].h, expected_alone.image.height);
  EXPECT_EQ(alone.win->updates[0].x, expected_alone.dx);
  EXPECT_EQ(alone.win->updates[0].y, expected_alone.dy);
  // Nothing more to say: the window hides again.
  alone.state.hud_notice.reset();
  alone.step();
  // Hiding sends no picture, so the count stays at the one the notice took.
  EXPECT_EQ(alone.win->updates.size(), 1u);
  EXPECT_FALSE(alone.win->visible);
  // The player's hide hides the notice too.
  alone.state.hud_notice = notice;
  alone.state.hidden = true;
  alone.step();
  EXPECT_EQ(alone.win->updates.size(), 1u);
  EXPECT_FALSE(alone.win->visible);

  // Drawing the column: the notice under it, in the same picture.
  Rig under;
  under.cfg.idle_mode = IdleMode::full;
  under.state.hud_notice = notice;
  under.frame();
  ASSERT_EQ(under.win->updates.size(), 1u);
  const HudImage expected_under = compose(rows_for(under.model), "pit", options(under));
  // The same column without the notice, as a measure: the last check needs it to show that the
  // notice adds height and does not cover the rows.
  const HudImage column = compose(rows_for(under.model), "pit", [&] {
    ComposeOptions o = options(under);
    o.notice = nullptr;
    return o;
  }());
  EXPECT_EQ(under.win->updates[0].w, expected_under.image.width);
  EXPECT_EQ(under.win->updates[0].h, expected_under.image.height);
  EXPECT_EQ(under.win->updates[0].x, expected_under.dx);
  EXPECT_EQ(under.win->updates[0].y, expected_under.dy);
  EXPECT_GT(expected_under.image.height, column.image.height);
}

TEST(HudFrame, TheColumnFollowsTheGameAreaAndTheAssetsItsHeight) {
  Rig r("pit", 1080);
  r.screen.place(1920, 1080, -1920, 200);  // on a monitor left of the primary one
  r.frame();
  ASSERT_TRUE(r.hud.assets);
  EXPECT_DOUBLE_EQ(r.hud.scale, 0.75);
  // Comparing addresses tells a kept asset set from a rebuilt one, even where both would draw the
  // same.
  const Assets* built = r.hud.assets.get();
  const auto first = r.win->updates.at(0);
  r.step();
  r.step();
  EXPECT_EQ(r.hud.assets.get(), built) << "same size, no rebuild";
  r.screen.place(2000, 1080, -1920, 200);  // pillarboxed: same height, same assets, area moves right
  r.step();
  EXPECT_EQ(r.hud.assets.get(), built);
  // A 1080-high game area is 1920 wide, so a 2000-wide window has 80 pixels over, 40 on each side.
  EXPECT_EQ(r.win->updates.back().x, first.x + 40);
  r.screen.place(2560, 1440, 0, 0);
  r.step();
  EXPECT_DOUBLE_EQ(r.hud.scale, 1.0);
  EXPECT_GT(r.win->updates.back().h, first.h);
}

TEST(HudFrame, TheOneMinuteBannerSyncsOnceAndGameOverResets) {
  Rig r;
  // Within 55 to 70 s a banner is looked for, and 62 is far enough from 60 that the correction
  // shows.
  r.model.sync_to_clock(62);  // 1:02 left
  // Cleared so that the time found there after the frame can only have come from the banner.
  r.reading.last_synced_at = 0;
  r.screen.scene.banner = "one_minute";
  r.cfg.auto_sync = false;  // only the banner moves the clock
  r.frame();
  EXPECT_NEAR(r.model.clock_left(), 60.0, 1e-9);
  EXPECT_EQ(r.reading.last_synced_at, r.clock.t);
  // The banner is still on screen. Were it acted on again, the clock would jump back to 60 each
  // second and never get below it.
  r.step(1.0);
  EXPECT_NEAR(r.model.clock_left(), 59.0, 1e-9) << "the same banner a second later is ignored";
  r.screen.scene.banner = "game_over";
  // Puts the clock within its last 3 seconds, where banners are looked for again; at 59 the "game
  // over" would still be found, but nearer the end is where it belongs.
  r.model.sync_to_clock(2);
  r.step(1.0);
  EXPECT_FALSE(r.model.started());
}

TEST(HudFrame, BannerLooksOnlyInsideTheirWindows) {
  // Both ends of each window count: 70 and 55, 40 and 25, and 3 down to 0. A missing clock opens
  // the looks at any time, as at 300, but not before the start, as at 120.
  static const struct {
    double left;
    bool started, no_clock, worth;
  } cases[] = {
      {120, false, true, false},  {71, true, false, false}, {70, true, false, true}, {55, true, false, true},
      {54.9, true, false, false}, {40, true, false, true},  {25, true, false, true}, {24, true, false, false},
      {3.5, true, false, false},  {3, true, false, true},   {0, true, false, true},  {300, true, true, true},
  };
  for (const auto& c : cases) {
    test_support::FakeClock clock;
    TimerModel model("pit", clock.fn());
    if (c.started) model.sync_to_clock(c.left);
    HudReading s;
    // Any value other than 0 says that no clock shows; its size does not matter here.
    s.no_clock_since = c.no_clock ? 5.0 : 0.0;
    EXPECT_EQ(banner_worth_checking(model, s, clock.t), c.worth) << c.left;
  }
  Rig r;
  r.cfg.auto_sync = false;
  r.model.sync_to_clock(75);
  for (int i = 0; i < 50; ++i) r.step(0.2);           // 75 s down to 65 s
  EXPECT_EQ(r.screen.captures_of(BANNER_REGION), 6);  // from 70 s on, once a second
}

TEST(HudFrame, KingOfTheHillIsLookedForEveryThreeSecondsAndThenShowsTheMarkerWhileRunning) {
  Rig r("construct");
  r.cfg.auto_sync = false;
  r.frame();
  EXPECT_EQ(r.screen.captures_of(GAMETYPE_REGION), 0) << "not before the match";
  r.model.start();
  r.screen.scene.gametype = "slayer";
  for (int i = 0; i < 35; ++i) r.step(0.2);  // 7 s
  // Looks fall 0.2, 3.2 and 6.2 s after the start.
  EXPECT_EQ(r.screen.captures_of(GAMETYPE_REGION), 3);
  // Another gametype leaves the answer open instead of setting it to false, so the looks go on and
  // a later "king" is still found.
  EXPECT_FALSE(r.reading.is_koth.has_value());
  EXPECT_TRUE(r.hill->updates.empty());
  r.screen.scene.gametype = "king";
  // Three seconds, one full cadence, so exactly one look must fall among these frames.
  for (int i = 0; i < 15; ++i) r.step(0.2);
  EXPECT_EQ(r.reading.is_koth, true);
  ASSERT_FALSE(r.hill->updates.empty());
  EXPECT_TRUE(r.hill->visible);
  const int looks = r.screen.captures_of(GAMETYPE_REGION);
  for (int i = 0; i < 20; ++i) r.step(0.2);
  EXPECT_EQ(r.screen.captures_of(GAMETYPE_REGION), looks) << "known: no more looks";
  const HudImage marker =
      compose_hill(hill_view(r.model, r.cfg.hill_timer, true)->first, 0.5, 1.0, r.hud.assets.get());
  EXPECT_EQ(r.hill->updates.back().x, marker.dx);
  EXPECT_EQ(r.hill->updates.back().y, marker.dy);
  r.model.pause();
  r.step();
  EXPECT_FALSE(r.hill->visible) << "hidden while the clock is stopped";
  EXPECT_EQ(r.reading.is_koth, true) << "still the same match";
  r.model.reset();
  r.step();
  // A pause keeps the answer but a reset drops it, since the next match may be of another
  // gametype.
  EXPECT_FALSE(r.reading.is_koth.has_value());
}

// Hiding stops only the drawing. The reads of 600 and 599 still start the model, so the column is
// right the moment it is shown again.
TEST(HudFrame, HiddenTheClockStillCorrectsTheModel) {
  Rig r;
  r.state.hidden = true;
  r.run_clock(600, 2);
  EXPECT_TRUE(r.model.running());
  EXPECT_NEAR(r.model.clock_left(), 599.0, 1e-9);
  EXPECT_TRUE(r.win->updates.empty());
  EXPECT_FALSE(r.win->visible);
  EXPECT_FALSE(r.hill->visible);
}

// ---- bad input and faults ----

TEST(HudFrame, AWindowThatVanishesMidFrameEndsTheFrameCleanly) {
  Rig r;
  r.model.start();
  r.screen.scene.clock = 700;
  r.screen.finds_left = 1;  // the frame finds it, the clock reader no longer does
  EXPECT_NO_THROW(r.frame());
  // Either state will do: what matters is that a failed read does not count as synced.
  EXPECT_TRUE(r.reading.sync_state == SyncState::none || r.reading.sync_state == SyncState::coasting);
  r.step();
  EXPECT_FALSE(r.win->visible);
  r.screen.finds_left.reset();
  // Two reads again, 690 and 689, because the model needs an agreeing pair before it moves from
  // where it ran on to.
  r.run_clock(690, 2);
  EXPECT_TRUE(r.win->visible);
  EXPECT_NEAR(r.model.clock_left(), 689.0, 1e-9);
}

TEST(HudFrame, AbsurdWindowsFailTheFrameBeforeCapturingOrDrawing) {
  // Each case is out of range in its own way: far too large, too large at an exact 16:9, a normal
  // size at an absurd position, and the largest int, where adding to an edge would overflow.
  static const GameWindow cases[] = {
      {nullptr, 0, 0, 100000, 60000},
      {nullptr, 0, 0, 20000, 11250},
      {nullptr, 2000000000, 0, 1920, 1080},
      {nullptr, 0, 0, 2147483647, 2147483647},
  };
  for (const GameWindow& w : cases) {
    Rig r;
    r.screen.window = w;
    EXPECT_THROW(r.frame(), std::runtime_error) << w.w << "x" << w.h << " at " << w.x;
    // The range is checked before the first look, so no capture of such a size is ever asked for.
    EXPECT_TRUE(r.screen.captures.empty());
    EXPECT_TRUE(r.win->updates.empty());
  }
}

TEST(HudFrame, AGameAreaChangingSizeEveryFrameIsFollowed) {
  Rig r;
  r.model.start();
  static const int heights[] = {1080, 1440, 720, 2160, 1200, 1081};
  int i = 0;
  for (const int gh : heights) {
    // Each second frame is 300 pixels wider than 16:9 and also moved, while the scale must follow
    // the height alone: 720 gives 0.5 and 2160 gives 1.5.
    r.screen.place(gh * 16 / 9 + (i % 2) * 300, gh, i * 10, 0);
    r.step();
    EXPECT_DOUBLE_EQ(r.hud.scale, gh / 1440.0);
    // No two heights in a row are equal, so each frame has a new picture to send.
    EXPECT_EQ(r.win->updates.size(), static_cast<std::size_t>(i + 1));
    ++i;
  }
}

TEST(HudFrame, FailingCapturesFindNothingAndTheColumnIsStillDrawn) {
  Rig r("construct");
  r.model.start();
  r.reading.is_koth.reset();
  r.screen.fail_captures = true;
  // Ten seconds of frames, long enough for the clock, loading screen and gametype looks to come
  // round several times and fail each time.
  for (int i = 0; i < 20; ++i) {
    EXPECT_NO_THROW(r.step(0.5));
    EXPECT_TRUE(r.win->visible);
  }
  // Shown every frame, and sent again whenever it changed: at least at each of the ten seconds.
  EXPECT_EQ(r.win->raises, 20);
  EXPECT_GE(r.win->updates.size(), 10u);
  // A look that failed is no answer, so the gametype stays unknown and is not taken for something
  // else.
  EXPECT_FALSE(r.reading.is_koth.has_value());
  EXPECT_EQ(r.model.map_id(), "construct");
}

TEST(HudFrame, AFrameThatChangesNothingSendsTheWindowNoPicture) {
  Rig r("construct");
  r.model.start();
  for (int i = 0; i < 3; ++i) r.step(0.5);
  const std::size_t sent = r.win->updates.size();
  const int raises = r.win->raises;
  r.step(0.0);  // the same game time: the same column in the same place
  EXPECT_EQ(r.win->updates.size(), sent);
  EXPECT_EQ(r.win->raises, raises + 1) << "still shown and raised";
  EXPECT_TRUE(r.win->visible);
  r.step(1.0);  // the countdowns turn
  EXPECT_EQ(r.win->updates.size(), sent + 1);
  // Moved with the game's window, the same picture is sent to its new place.
  r.screen.place(2560, 1440, 40, 0);
  r.step(0.0);
  ASSERT_EQ(r.win->updates.size(), sent + 2);
  // Index `sent` is the picture sent when the countdowns turned, and the last one is the same
  // picture 40 pixels to the right.
  EXPECT_EQ(r.win->updates.back().x, r.win->updates[sent].x + 40);
}

TEST(HudFrame, AMissingGlyphFolderFailsTheFrameUntilItIsThere) {
  MemoryAssetFolder no_glyphs;
  // Holds what the detectors need but no glyphs, so the parts can be made and the failure comes
  // only when a frame first needs a glyph.
  for (const auto& [path, bytes] : sim::vision_asset_files()) no_glyphs.add(path, bytes);
  test_support::FakeClock clock;
  TimerModel model("pit", clock.fn());
  SimScreen screen;
  screen.place(2560, 1440);
  screen.scene.clock = 600;
  Settings cfg = DEFAULT_SETTINGS();
  HudReading reading;
  AppState state;
  state.map_confirmed = true;
  HudParts hud = make_hud_parts(cfg, screen, no_glyphs, [] { return std::make_unique<RecordingWindow>(); });
  EXPECT_THROW(render_hud(hud, reading, state, model, cfg, clock.t), std::runtime_error);  // the clock reader
  cfg.auto_sync = false;
  // Caught by hand and not with EXPECT_THROW because the message is checked as well: it has to
  // name the glyphs for the log to be of use.
  try {
    render_hud(hud, reading, state, model, cfg, clock.t + 1);
    ADD_FAILURE() << "the asset set cannot be built";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("glyph"), std::string::npos) << e.what();
  }
  // Only the folder is changed, not the readers. That is enough because the asset set was never
  // built, so the next frame tries again from here, and with auto_sync off the clock reader is not
  // asked.
  hud.folder = &sim::standin_hud_asset_folder();
  EXPECT_NO_THROW(render_hud(hud, reading, state, model, cfg, clock.t + 2));
}

// The guard of the overlay's frame around the HUD frame: one error-log entry per kind of failure, the
// column hidden on every failing frame, and drawn again on the next good one.
TEST(HudFrameGuard, LogsOncePerKindHidesTheColumnAndRecovers) {
  Rig r;
  // No room is configured, so the real link stays off the network.
  std::unique_ptr<RoomLink> room = make_room_link(r.cfg, "ov00000000", r.model);
  test_support::TempDir dir;
  CommandQueue queue;
  Overlay app(r.cfg, dir / "overlay_config.json", r.model, queue, *room, [&r] { return r.clock.t; });
  app.style = Style::hud;
  std::vector<std::string> logged;
  app.report_error = [&](const std::string& what) { logged.push_back(what); };
  // The overlay's frame calls the real HUD frame through this hook, so what that throws reaches
  // the guard under test.
  app.hooks.hud_frame = [&](double now) { render_hud(r.hud, r.reading, r.state, r.model, r.cfg, now); };
  app.hooks.hud_show = [&](bool shown) { r.hud.win->show(shown); };
  bool fail = true;
  // Reads `fail` by reference at each update, so the window can be made to work again later
  // without replacing the hook.
  r.win->on_update = [&] {
    if (fail) throw std::runtime_error("UpdateLayeredWindow: Not enough memory resources (8)");
  };
  for (int i = 0; i < 50; ++i) {
    r.clock.t += 0.2;
    app.render();
    EXPECT_FALSE(r.win->visible);
  }
  // A second kind of failure, thrown before anything is drawn, so the failing window update is not
  // reached in these frames.
  r.screen.window = GameWindow{nullptr, 0, 0, 100000, 60000};
  for (int i = 0; i < 50; ++i) {
    r.clock.t += 0.2;
    app.render();
  }
  // A hundred failing frames give two entries, one for each kind, in the order they first
  // happened.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("UpdateLayeredWindow"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("out of range"), std::string::npos) << logged[1];
  fail = false;
  r.screen.place(2560, 1440);
  r.clock.t += 0.2;
  app.render();
  EXPECT_TRUE(r.win->visible);
  // None of the failed updates was recorded, so this is the first picture the window took.
  EXPECT_EQ(r.win->updates.size(), 1u);
}

}  // namespace
}  // namespace quorvel
