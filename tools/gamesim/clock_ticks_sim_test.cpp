// Telling a ticking clock from everything else the clock region shows, with digits the gate was never
// shown: it must see the clock within a few seconds at every height and never in a lobby's scenes.

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "gamesim/gamesim.h"
#include "vision/clock_reader.h"
#include "vision/clock_ticks.h"

namespace quorvel {
namespace {

using sim::Backdrop;

constexpr Backdrop MOVING[] = {Backdrop::gradient, Backdrop::noise, Backdrop::texture, Backdrop::scene,
                               Backdrop::dark};

struct Clip {
  int gh = 1440;
  double fps = 5.0;
  // The scene behind the clock is another one every this many captures (1: every capture).
  int scene_every = 1;
  sim::Glyphs glyphs = sim::dot_matrix_glyphs();
  // What the clock shows at time t, or nothing.
  std::function<std::optional<int>(double t)> clock;
};

// The first time the gate says the clock ticks, within `secs` of captures; nothing if it never does.
std::optional<double> first_tick(const Clip& c, double secs) {
  ClockTicks ticks;
  const int gw = c.gh * 16 / 9;
  for (int i = 0; i < secs * c.fps; ++i) {
    const double t = i / c.fps;
    sim::Frame frame(gw, c.gh, capture_box(GameArea{0, 0, gw, c.gh}, clock_reader::ROI_FRAC));
    const int scene = i / c.scene_every;
    // Scenes in no order a clock could keep time with.
    const auto pick = static_cast<std::size_t>((static_cast<std::uint32_t>(scene) * 2654435761u) >> 13);
    frame.backdrop(MOVING[pick % std::size(MOVING)], static_cast<std::uint32_t>(300 + 11 * scene));
    if (const auto s = c.clock(t)) sim::draw_clock(frame, c.glyphs, *s);
    frame.noise(3.0, static_cast<std::uint32_t>(900 + i));
    ticks.add(frame.image(), c.gh, 100.0 + t);
    if (ticks.ticking(100.0 + t)) return t;
  }
  return std::nullopt;
}

std::function<std::optional<int>(double)> counting_from(int start, double turn = 0.3) {
  return [=](double t) { return start - static_cast<int>(t + 1 - turn); };
}

TEST(ClockTicks, ARunningClockTicksWithinSecondsAtEveryHeightRateAndScene) {
  struct Case {
    const char* what;
    int gh;
    double fps;
    int scene_every;
  };
  const Case cases[] = {
      {"1080, a new scene every capture", 1080, 5, 1},
      {"1440, a new scene every capture", 1440, 5, 1},
      {"2160, a new scene every capture", 2160, 5, 1},
      {"1440, a new scene every 3 s", 1440, 5, 15},
      {"1440, a still scene", 1440, 5, 100000},
      {"1440 at 10 a second", 1440, 10, 1},
      {"1440 at 4 a second", 1440, 4, 1},
      {"2160, a new scene every 2 s", 2160, 5, 10},
  };
  for (const auto& glyphs :
       {sim::dot_matrix_glyphs(), sim::segment_glyphs(19, 29, 2.2), sim::standin_glyphs()}) {
    for (const Case& c : cases) {
      Clip clip{c.gh, c.fps, c.scene_every, glyphs, counting_from(200)};
      const std::optional<double> at = first_tick(clip, 15);
      ASSERT_TRUE(at) << c.what;
      EXPECT_LE(*at, 12.0) << c.what;
    }
  }
}

// A paused clock over a moving scene may pass now and then (its strokes' soft edges change with the
// scene); the learner refuses it and the next session waits longer, so it costs little.
TEST(ClockTicks, NothingTicksWithoutARunningClock) {
  struct Case {
    const char* what;
    int scene_every;
    std::function<std::optional<int>(double)> clock;
  };
  const Case cases[] = {
      {"a lobby whose scene changes every capture", 1, [](double) { return std::nullopt; }},
      {"a lobby whose scene changes every second", 5, [](double) { return std::nullopt; }},
      {"a lobby whose scene changes every 1.2 s", 6, [](double) { return std::nullopt; }},
      {"a paused clock over a still scene", 100000, [](double) { return 431; }},
  };
  for (const Case& c : cases) {
    Clip clip{1440, 5, c.scene_every, sim::dot_matrix_glyphs(), c.clock};
    EXPECT_EQ(first_tick(clip, 90), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
