// The HUD style's frame as the exe runs it five times a second, over a simulated game screen held in
// memory (a capture copies out of it) and a window that premultiplies into bits it keeps, as the layered
// window does: a frame with no look due, a frame with the clock read due, and each single look at its
// worst (range(0) is the game area's height).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "app/hud_frame.h"
#include "display/hud/premultiply.h"
#include "gamesim/gamesim.h"
#include "settings/file_system.h"
#include "support/windows.h"
#include "vision/clock_ticks.h"

namespace quorvel {
namespace {

// The generated asset folder beside the build's bench folder, or the simulator's files and stand-in digits.
const AssetFolder& bench_folder() {
  static const std::unique_ptr<AssetFolder> folder = []() -> std::unique_ptr<AssetFolder> {
    const std::filesystem::path generated = executable_dir() / ".." / "overlay_assets";
    if (std::filesystem::exists(generated / "glyphs" / "0.png")) return AssetFolder::directory(generated);
    return nullptr;
  }();
  if (folder) return *folder;
  return sim::standin_hud_asset_folder();
}

// The layered window's work without Windows: the premultiplied pixels written into bits kept between frames.
struct BitsWindow final : test_support::QuietWindow {
  std::vector<std::uint8_t> bits;
  void update(const RgbaImage& image, int, int) override {
    bits.resize(image.pixels.size());
    premultiply_into(image, bits.data());
    benchmark::DoNotOptimize(bits.data());
  }
};

enum class Shows { match, loading, unplaceable, banner };

// The whole game area of a running match on Construct at `seconds` left, or its loading screen.
RgbaImage game_screen(int gh, Shows shows, int seconds) {
  const int gw = gh * 16 / 9;
  sim::Frame frame(gw, gh);
  if (shows == Shows::loading || shows == Shows::unplaceable) {
    sim::draw_loading(frame, shows == Shows::loading ? "construct" : "sandtrap");
    return std::move(frame.image());
  }
  frame.backdrop(sim::Backdrop::scene, 3);
  sim::draw_clock(frame, sim::load_glyphs(bench_folder()), seconds);
  sim::draw_gametype(frame, "king");
  if (shows == Shows::banner) sim::draw_banner(frame, "one_minute");
  return std::move(frame.image());
}

struct Rig {
  double t = 1.0e9;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model{"construct", [this] { return t; }};
  ImageScreen screen;
  HudReading reading;
  AppState state;
  HudParts hud;

  Rig(int gh, Shows shows, int seconds)
      : screen(game_screen(gh, shows, seconds), GameWindow{nullptr, 0, 0, gh * 16 / 9, gh}) {
    hud = make_hud_parts(cfg, screen, bench_folder(), [] { return std::make_unique<BitsWindow>(); });
    state.map_confirmed = true;
    model.sync_to_clock(seconds);
    reading.is_koth = true;  // the gametype is known: no more gametype looks
    // Warm: the asset set, the reader's templates and two agreeing reads.
    for (int i = 0; i < 3; ++i) frame(1.0);
  }
  void frame(double step = 0.2) {
    t += step;
    render_hud(hud, reading, state, model, cfg, t);
  }
};

// Each case at the game heights of 1440 and 2160.
void at_heights(benchmark::internal::Benchmark* b) {
  b->Arg(1440)->Arg(2160)->Unit(benchmark::kMicrosecond);
}

// Sets the match's clock back, out of the timing, before it comes near the times a banner can show: a
// run that goes on long enough would otherwise time banner looks, and the end of the match, in the
// frames after them, and a faster frame would be charged more of those.
void keep_in_match(benchmark::State& s, Rig& r) {
  if (r.model.clock_left() > 120) return;
  s.PauseTiming();
  r.model.sync_to_clock(480);
  s.ResumeTiming();
}

// Whole frames of `shows`, each after `set_due` has chosen which looks are due.
template <typename SetDue>
void frames(benchmark::State& s, Shows shows, SetDue set_due) {
  Rig r(static_cast<int>(s.range(0)), shows, 480);
  for (auto _ : s) {
    if (shows == Shows::match) keep_in_match(s, r);
    set_due(r);
    r.frame();
  }
}

void BM_HudFrameNoLookDue(benchmark::State& s) {
  frames(s, Shows::match, [](Rig& r) { r.reading.last_clock_poll = r.t + 0.2; });  // read this second
}
BENCHMARK(BM_HudFrameNoLookDue)->Apply(at_heights);

// A frame with no look due in which nothing of the column or the marker changed (the frame before showed
// the same game time), and frames a whole second apart (every countdown turns, each bar moves): the
// pictures are composed, turned and premultiplied only in the second.
void BM_HudFrameNothingChanged(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::match, 480);
  for (auto _ : s) {
    r.reading.last_clock_poll = r.t + 0.2;
    r.frame(0.0);
  }
}
BENCHMARK(BM_HudFrameNothingChanged)->Apply(at_heights);

void BM_HudFrameSecondTurns(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::match, 480);
  for (auto _ : s) {
    keep_in_match(s, r);
    r.reading.last_clock_poll = r.t + 1.0;
    r.frame(1.0);
  }
}
BENCHMARK(BM_HudFrameSecondTurns)->Apply(at_heights);

void BM_HudFrameClockReadDue(benchmark::State& s) {
  frames(s, Shows::match, [](Rig& r) { r.reading.last_clock_poll = 0; });
}
BENCHMARK(BM_HudFrameClockReadDue)->Apply(at_heights);

// One loading-screen look (capture of the load region, fingerprint, scores, loading test); on an
// unplaceable screen (a map without a reference) the loading test is left for the next frame.
void BM_MapLookOn(benchmark::State& s, Shows shows) {
  Rig r(static_cast<int>(s.range(0)), shows, 480);
  const GameArea a = game_area(*r.screen.find_game_window());
  for (auto _ : s) {
    r.reading.last_map_poll = 0;
    benchmark::DoNotOptimize(detect_map(r.hud, r.reading, r.state, r.cfg, r.t, a, false));
  }
}
BENCHMARK_CAPTURE(BM_MapLookOn, LoadingScreen, Shows::loading)->Apply(at_heights);
BENCHMARK_CAPTURE(BM_MapLookOn, UnplaceableLoadingScreen, Shows::unplaceable)->Apply(at_heights);

// The next frame's half of the look on an unplaceable screen: the rest of the load region captured and
// the loading test.
void BM_LoadingTestOfUnplaceableLoadingScreen(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::unplaceable, 480);
  const GameArea a = game_area(*r.screen.find_game_window());
  const MapLookStart start = start_map_look(*r.hud.mapper, r.screen, a.gx, a.gy, a.gw, a.gh);
  if (!start.rest) {
    s.SkipWithError("the look left no loading test");
    return;
  }
  for (auto _ : s) benchmark::DoNotOptimize(start.rest->finish(r.screen));
}
BENCHMARK(BM_LoadingTestOfUnplaceableLoadingScreen)->Apply(at_heights);

// Both halves in one call, as a frame would hold them without the split.
void BM_WholeMapLookOnUnplaceableLoadingScreen(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::unplaceable, 480);
  const GameArea a = game_area(*r.screen.find_game_window());
  for (auto _ : s) benchmark::DoNotOptimize(look_for_map(*r.hud.mapper, r.screen, a.gx, a.gy, a.gw, a.gh));
}
BENCHMARK(BM_WholeMapLookOnUnplaceableLoadingScreen)->Apply(at_heights);

// The in-memory screen's copy of the whole load region alone: the part of a look that stands for the
// system's capture.
void BM_CaptureOfLoadRegion(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::loading, 480);
  const GameArea a = game_area(*r.screen.find_game_window());
  const PixelBox box = capture_box(a, LOAD_REGION);
  for (auto _ : s) benchmark::DoNotOptimize(r.screen.capture_rect(box.left, box.top, box.right, box.bottom));
}
BENCHMARK(BM_CaptureOfLoadRegion)->Apply(at_heights);

// One banner look with the one-minute banner on screen.
void BM_BannerLook(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::banner, 62);
  const GameArea a = game_area(*r.screen.find_game_window());
  for (auto _ : s) {
    r.reading.last_banner_poll = 0;
    r.reading.last_banner.reset();
    benchmark::DoNotOptimize(detect_banner(r.hud, r.reading, r.model, r.cfg, r.t, a));
  }
}
BENCHMARK(BM_BannerLook)->Apply(at_heights);

// The worst frame there is: a loading screen with the clock read and the map look both due.
void BM_HudFrameLoadingEveryLookDue(benchmark::State& s) {
  frames(s, Shows::loading, [](Rig& r) {
    r.reading.last_clock_poll = 0;
    r.reading.last_map_poll = 0;
  });
}
BENCHMARK(BM_HudFrameLoadingEveryLookDue)->Apply(at_heights);

// A frame while the player teaches the overlay the clock's digits, no look due: the clock region captured
// and handed to the learner (finish() runs on a worker thread, in no frame). Against BM_HudFrameNoLookDue
// this is learning's share of a frame; each session's captures are cut off at LEARN_SECS and the next one
// starts outside the timing.
void BM_HudFrameLearningClock(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::match, 480);
  std::optional<ClockLearnSession> session;
  for (auto _ : s) {
    if (!session || !session->capturing()) {
      s.PauseTiming();
      session.emplace(ClockLearnSession::Keep{},
                      [](std::unique_ptr<ClockLearner>) { return std::future<ClockLearning>(); });
      session->start(r.t);
      r.hud.learning = &*session;
      s.ResumeTiming();
    }
    r.reading.last_clock_poll = r.t + 0.2;
    r.frame();
  }
}
BENCHMARK(BM_HudFrameLearningClock)->Apply(at_heights);

// Learning's own work in such a frame: the capture of the clock region and the learner's copy of it.
void BM_LearningCaptureAndAdd(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::match, 480);
  const GameArea a = game_area(*r.screen.find_game_window());
  const PixelBox box = capture_box(a, clock_reader::ROI_FRAC);
  std::optional<ClockLearner> learner;
  double t = 0;
  for (auto _ : s) {
    if (!learner || learner->frames() >= 100) {
      s.PauseTiming();
      learner.emplace();
      s.ResumeTiming();
    }
    learner->add(r.screen.capture_rect(box.left, box.top, box.right, box.bottom), a.gh, t += 0.2);
  }
}
BENCHMARK(BM_LearningCaptureAndAdd)->Apply(at_heights);

// A frame while the overlay watches for a clock to learn by itself (the clock goes unread), no look due:
// the clock region captured and handed to the gate, which finds no clock ticking in a still game. Against
// BM_HudFrameNoLookDue this is what a lobby costs each frame.
void BM_HudFrameWatchingForAClock(benchmark::State& s) {
  Rig r(static_cast<int>(s.range(0)), Shows::match, 480);
  ClockLearnSession session(ClockLearnSession::Keep{},
                            [](std::unique_ptr<ClockLearner>) { return std::future<ClockLearning>(); });
  r.hud.learning = &session;
  for (auto _ : s) {
    r.reading.last_clock_poll = r.t + 0.2;
    r.frame();
  }
}
BENCHMARK(BM_HudFrameWatchingForAClock)->Apply(at_heights);

// Learning's own share of a frame: the capture of the clock region, the gate's look at it and, while a
// session captures, the learner's copy.
void BM_LearningShareOfAFrame(benchmark::State& s, bool session_captures) {
  Rig r(static_cast<int>(s.range(0)), Shows::match, 480);
  const GameArea a = game_area(*r.screen.find_game_window());
  const PixelBox box = capture_box(a, clock_reader::ROI_FRAC);
  ClockTicks ticks;
  std::optional<ClockLearner> learner;
  double t = 0;
  for (auto _ : s) {
    if (session_captures && (!learner || learner->frames() >= 100)) {
      s.PauseTiming();
      learner.emplace();
      s.ResumeTiming();
    }
    const RgbaImage region = r.screen.capture_rect(box.left, box.top, box.right, box.bottom);
    ticks.add(region, a.gh, t += 0.2);
    if (learner) learner->add(region, a.gh, t);
  }
}
BENCHMARK_CAPTURE(BM_LearningShareOfAFrame, Watching, false)->Apply(at_heights);
BENCHMARK_CAPTURE(BM_LearningShareOfAFrame, SessionCapturing, true)->Apply(at_heights);

}  // namespace
}  // namespace quorvel
