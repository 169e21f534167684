#include "vision/clock_learner_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quorvel::clock_learner {
namespace {

// A clock band drawn its own way: each digit a fixed scatter of bright pixels in an 8x10 cell (no font,
// no glyph file), a colon of two marks, over a scene of grey noise that changes at every capture. The
// clock counts down from `start` and turns `phase` seconds after each whole second. From `lamp_from` on,
// a light as bright as the strokes stands left of the digits (a lit window the player came to face).
struct NoiseClock {
  static constexpr int W = 60, H = 14, INK = 230;
  static constexpr int CELLS[3] = {6, 24, 36};  // the minutes digit, the tens digit, the last digit
  int start = 194;
  double phase = 0.45;
  double lamp_from = 1e9;
  // Behind the last digit while it shows this digit, a light as bright as the strokes over its top rows
  // in every capture (-1: none).
  int lit_behind = -1;

  int value_at(double t) const { return start - static_cast<int>(std::floor(t - phase)) - 1; }

  static bool lit(int digit, int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(digit * 7919 + x * 131 + y * 17);
    h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
    return h % 10 < 6;
  }

  GreyImage capture(double t, std::mt19937& noise) const {
    GreyImage band(W, H);
    std::uniform_int_distribution<int> scene(40, 140);
    for (std::uint8_t& v : band.pixels) v = static_cast<std::uint8_t>(scene(noise));
    const int v = value_at(t);
    const int digits[3] = {v / 60, v % 60 / 10, v % 10};
    for (int d = 0; d < 3; ++d)
      for (int y = 2; y < 12; ++y)
        for (int x = 0; x < 8; ++x)
          if (lit(digits[d], x, y)) band.at(CELLS[d] + x, y) = INK;
    for (const int y : {4, 5, 9, 10})
      for (const int x : {17, 18}) band.at(x, y) = INK;
    if (digits[2] == lit_behind)
      for (int y = 2; y < 7; ++y)
        for (int x = 0; x < 8; ++x) band.at(CELLS[2] + x, y) = INK;
    if (t >= lamp_from)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < CELLS[0]; ++x) band.at(x, y) = INK;
    return band;
  }
};

struct Learning {
  std::vector<GreyImage> images;
  Captures captures;
};

Learning captured(const NoiseClock& clock, double rate, double seconds) {
  Learning l;
  std::mt19937 noise(7);
  for (double t = 0.03; t < seconds; t += 1.0 / rate) {
    l.images.push_back(clock.capture(t, noise));
    l.captures.times.push_back(t);
  }
  for (const GreyImage& g : l.images) l.captures.images.push_back(&g);
  l.captures.band = BandShape{NoiseClock::W, NoiseClock::H};
  l.captures.game_height = 1440;
  l.captures.scale = 1.0;
  return l;
}

TEST(ClockLearnerStages, SecondsTurnWhereTheClockTurnsAndTheTensTurnLabelsThem) {
  struct Case {
    double rate, phase;
  };
  for (const Case c : {Case{2, 0.3}, Case{5, 0.45}, Case{5, 0.9}, Case{10, 0.05}}) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + ", turning at " + std::to_string(c.phase));
    NoiseClock clock;
    clock.phase = c.phase;
    const Learning l = captured(clock, c.rate, 16);
    const RunningSums sums(l.captures.images);
    const Outcome<Scene> scene = scene_of(l.captures, sums);
    ASSERT_TRUE(scene) << scene.why();
    EXPECT_NEAR(scene->ink, NoiseClock::INK, 4);
    const std::vector<std::size_t> changes = changes_between(l.captures.images, scene->near_ink());
    Outcome<std::vector<Second>> seconds = counted_seconds(l.captures, *scene, changes);
    ASSERT_TRUE(seconds) << seconds.why();
    EXPECT_GE(seconds->size(), MIN_SECONDS);
    for (const Second& s : *seconds) {
      const std::vector<double>& t = l.captures.times;
      EXPECT_EQ(clock.value_at(t[s.run.first]), clock.value_at(t[s.run.last - 1])) << "second " << s.key;
      if (&s != &seconds->front()) {
        EXPECT_EQ(clock.value_at(t[(&s - 1)->run.last - 1]), clock.value_at(t[s.run.first]) + 1);
      }
    }

    const CoverModel covers(sums, still_stretches(changes, l.images.front().pixels.size()), *seconds, *scene,
                            scene->near_ink());
    ASSERT_FALSE(give_strokes(*seconds, covers, l.captures));
    const Outcome<Cell> cell = digit_cell(*seconds, l.captures.band, 1.0);
    ASSERT_TRUE(cell) << cell.why();
    // The digit's columns, with at most one column of the strokes' soft edge on either side.
    EXPECT_LE(std::abs(cell->left - NoiseClock::CELLS[2]), 1);
    EXPECT_LE(std::abs(cell->right - (NoiseClock::CELLS[2] + 7)), 1);
    // Over a scene that never holds still nothing but the tens digit changes at a turn: its beat comes
    // first.
    const Outcome<std::vector<long long>> nines = keys_of_nine(*seconds, covers, *cell, l.captures);
    ASSERT_TRUE(nines) << nines.why();
    for (const Second& s : *seconds)
      EXPECT_EQ(label_of(s.key, nines->front()), clock.value_at(l.captures.times[s.run.first]) % 10);
  }
}

TEST(ClockLearnerStages, AChangeBesideTheDigitsStandingAboveTheTensTurnLeavesTheTensTurnOffered) {
  // The light comes on five seconds after the tens digit turns and changes more of the band than the
  // tens digit did. Its beat comes first, but the tens digit's is offered too: only the check of the
  // digits learned under each beat's labels can tell which is the clock's.
  NoiseClock clock;
  clock.lamp_from = 9.45;
  const Learning l = captured(clock, 5, 13);
  const RunningSums sums(l.captures.images);
  const Outcome<Scene> scene = scene_of(l.captures, sums);
  ASSERT_TRUE(scene) << scene.why();
  const std::vector<std::size_t> changes = changes_between(l.captures.images, scene->near_ink());
  Outcome<std::vector<Second>> seconds = counted_seconds(l.captures, *scene, changes);
  ASSERT_TRUE(seconds) << seconds.why();
  const CoverModel covers(sums, still_stretches(changes, l.images.front().pixels.size()), *seconds, *scene,
                          scene->near_ink());
  ASSERT_FALSE(give_strokes(*seconds, covers, l.captures));
  const Outcome<Cell> cell = digit_cell(*seconds, l.captures.band, 1.0);
  ASSERT_TRUE(cell) << cell.why();
  const Outcome<std::vector<long long>> nines = keys_of_nine(*seconds, covers, *cell, l.captures);
  ASSERT_TRUE(nines) << nines.why();
  auto labels_the_clock = [&](long long nine) {
    return std::all_of(seconds->begin(), seconds->end(), [&](const Second& s) {
      return label_of(s.key, nine) == clock.value_at(l.captures.times[s.run.first]) % 10;
    });
  };
  EXPECT_FALSE(labels_the_clock(nines->front()));
  EXPECT_EQ(std::count_if(nines->begin(), nines->end(), labels_the_clock), 1);
}

TEST(ClockLearnerStages, ADigitTheSceneSpoilsAtTheLastPlaceIsLearnedFromThePlacesThatHeldIt) {
  // At two captures a second the last place shows 0 in two seconds, four captures, each with a light
  // behind its top rows; the tens place shows 0 for ten seconds over the changing scene.
  NoiseClock clock;
  clock.phase = 0.3;
  clock.lit_behind = 0;
  const Learning l = captured(clock, 2, 16);
  const RunningSums sums(l.captures.images);
  const Outcome<Scene> scene = scene_of(l.captures, sums);
  ASSERT_TRUE(scene) << scene.why();
  const std::vector<std::size_t> changes = changes_between(l.captures.images, scene->near_ink());
  Outcome<std::vector<Second>> seconds = counted_seconds(l.captures, *scene, changes);
  ASSERT_TRUE(seconds) << seconds.why();
  const CoverModel covers(sums, still_stretches(changes, l.images.front().pixels.size()), *seconds, *scene,
                          scene->near_ink());
  ASSERT_FALSE(give_strokes(*seconds, covers, l.captures));
  const Outcome<Cell> cell = digit_cell(*seconds, l.captures.band, 1.0);
  ASSERT_TRUE(cell) << cell.why();
  const Outcome<std::vector<long long>> nines = keys_of_nine(*seconds, covers, *cell, l.captures);
  ASSERT_TRUE(nines) << nines.why();
  const Outcome<GlyphBox> box = glyph_box(*seconds, *cell, l.captures);
  ASSERT_TRUE(box) << box.why();
  const LearnedGlyphs alone = glyphs_of(*seconds, covers, *box, nines->front(), l.captures);

  // The places as the reader would find them: the tens and the minutes digits' cells, on the last's rows.
  Places places;
  const Second& first = seconds->front();
  places.start = clock.value_at(l.captures.times[first.run.first]) + first.key;
  places.offset[0] = std::pair{0, 0};
  places.offset[1] = std::pair{NoiseClock::CELLS[1] - NoiseClock::CELLS[2], 0};
  places.offset[2] = std::pair{NoiseClock::CELLS[0] - NoiseClock::CELLS[2], 0};
  const LearnedGlyphs pooled = pooled_glyphs(alone, *seconds, covers, *box, places, l.captures);

  // A glyph pixel stands for a stroke where it is at least half covered.
  auto wrong_pixels = [&](const LearnedGlyphs& glyphs, int digit) {
    const GreyImage& g = *glyphs.digits[static_cast<std::size_t>(digit)];
    int wrong = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int bx = box->x0 + x - NoiseClock::CELLS[2], by = box->y0 + y;
        const bool stroke = bx >= 0 && bx < 8 && by >= 2 && by < 12 && NoiseClock::lit(digit, bx, by);
        wrong += (g.at(x, y) >= 184) != stroke;
      }
    return wrong;
  };
  EXPECT_GT(wrong_pixels(alone, 0), 8);
  EXPECT_EQ(wrong_pixels(pooled, 0), 0);
  // A digit no other place showed is learned as before.
  ASSERT_TRUE(alone.digits[7] && pooled.digits[7]);
  EXPECT_EQ(pooled.digits[7]->pixels, alone.digits[7]->pixels);
  EXPECT_EQ(pooled.learned(), alone.learned());
}

// Seconds whose covers are given outright: `cover(second, x, y)` for a band of 60 x 14.
std::vector<Second> seconds_drawn(int n, double (*cover)(int second, int x, int y)) {
  std::vector<Second> out;
  const BandShape band{NoiseClock::W, NoiseClock::H};
  for (int s = 0; s < n; ++s) {
    Second second{s, Run{static_cast<std::size_t>(4 * s), static_cast<std::size_t>(4 * s + 4)}, {}, {}};
    second.cover.assign(static_cast<std::size_t>(band.w * band.h), 0.0);
    for (int y = 0; y < band.h; ++y)
      for (int x = 0; x < band.w; ++x) second.cover[band.at(x, y)] = cover(s, x, y);
    second.strokes = strokes_of(second.cover, band);
    out.push_back(std::move(second));
  }
  return out;
}

TEST(ClockLearnerStages, TheDigitCellIsWhatChangesAtEveryTurnAndNoWiderThanADigit) {
  const BandShape band{NoiseClock::W, NoiseClock::H};
  const auto digit = [](int second, int x, int y) {
    const int d = 9 - second % 10;
    const bool last = x >= 36 && x < 44 && NoiseClock::lit(d, x - 36, y);
    const bool tens = x >= 24 && x < 32 && NoiseClock::lit(second < 5 ? 3 : 2, x - 24, y);
    return last || tens ? 1.0 : 0.0;
  };
  const Outcome<Cell> cell = digit_cell(seconds_drawn(15, digit), band, 1.0);
  ASSERT_TRUE(cell) << cell.why();
  EXPECT_GE(cell->left, 36);
  EXPECT_LE(cell->right, 43);
  EXPECT_GE(cell->width(), 6);

  struct Refusal {
    double (*cover)(int, int, int);
    std::string why;
  };
  const Refusal refusals[] = {
      {[](int, int x, int y) { return NoiseClock::lit(4, x % 8, y) ? 1.0 : 0.0; },
       "no digit changed every second (a paused clock, or not a clock)"},
      {[](int second, int x, int y) { return NoiseClock::lit(second % 10, x % 8, y + x / 8) ? 1.0 : 0.0; },
       "what changes every second is wider than a digit (not a clock)"},
  };
  for (const Refusal& r : refusals) {
    const Outcome<Cell> refused = digit_cell(seconds_drawn(15, r.cover), band, 1.0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.why(), r.why);
  }
}

}  // namespace
}  // namespace quorvel::clock_learner
