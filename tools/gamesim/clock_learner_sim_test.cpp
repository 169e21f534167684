// Learning the clock's digits from the simulator's running clock drawn in shapes the shipped glyph files
// never had, and refusing to learn from captures that could teach it wrong.

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "gamesim/gamesim.h"
#include "vision/clock_learner.h"
#include "vision/clock_reader.h"

namespace quorvel {
namespace {

using sim::Backdrop;

constexpr double FPS = 5.0;
// What passes behind the clock while the player moves; a flat dark or bright scene holds still.
constexpr Backdrop MOVING_SCENES[] = {Backdrop::gradient, Backdrop::noise, Backdrop::texture,
                                      Backdrop::scene};

// A capture of the clock region of a gh-high game area over a backdrop, with the clock when given.
RgbaImage clock_capture(int gh, const sim::Glyphs& glyphs, Rgba ink, std::optional<int> seconds, Backdrop b,
                        std::uint32_t seed, double noise) {
  const int gw = gh * 16 / 9;
  sim::Frame frame(gw, gh, capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC));
  frame.backdrop(b, seed);
  if (seconds) sim::draw_clock(frame, glyphs, *seconds, ink);
  frame.noise(noise, seed + 1);
  return frame.image();
}

struct Font {
  const char* name;
  sim::Glyphs glyphs;
  Rgba ink;
};

std::vector<Font> unseen_fonts() {
  return {{"dot matrix", sim::dot_matrix_glyphs(), sim::CLOCK_INK},
          {"thin segments, dimmer yellow", sim::segment_glyphs(19, 29, 2.2), Rgba{215, 205, 120, 255}},
          {"bold segments, green", sim::segment_glyphs(22, 28, 4.0), Rgba{150, 235, 160, 255}}};
}

// What a capture at frame i of a learning run shows: the clock value, or nothing.
using Script = std::function<std::optional<int>(int i)>;

// Captures at FPS a second, the clock turning 0.3 s after the first, over a new ordinary backdrop each.
ClockLearning learn(int gh, const Font& font, int frames, const Script& script,
                    const std::function<int(int i)>& height = nullptr,
                    const std::function<void(int i, sim::Frame&)>& spoil = nullptr) {
  ClockLearner learner;
  for (int i = 0; i < frames; ++i) {
    const int h = height ? height(i) : gh;
    const int gw = h * 16 / 9;
    sim::Frame frame(gw, h, capture_box(GameArea{0, 0, gw, h}, clock_reader::ROI_FRAC));
    const auto seed = static_cast<std::uint32_t>(1000 + 7 * i);
    frame.backdrop(MOVING_SCENES[static_cast<std::size_t>(i) % std::size(MOVING_SCENES)], seed);
    if (spoil) spoil(i, frame);
    if (const auto s = script(i)) sim::draw_clock(frame, font.glyphs, *s, font.ink);
    frame.noise(3.0, seed + 1);
    learner.add(frame.image(), h, i / FPS);
  }
  return learner.finish();
}

Script counting(int start) {
  return [start](int i) { return start - static_cast<int>(i / FPS + 0.3); };
}

std::unique_ptr<ImageScreen> clock_screen(int gh) {
  const int gw = gh * 16 / 9;
  const PixelBox roi = capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC);
  return std::make_unique<ImageScreen>(RgbaImage{}, GameWindow{nullptr, 0, 0, gw, gh}, roi.left, roi.top);
}

// Held back from learning: captures of other minutes and seconds over every backdrop (the bright scenes
// too), one a second, in runs starting at three clock values.
struct HeldBack {
  int truth;
  RgbaImage capture;
};
std::vector<std::vector<HeldBack>> held_back(int gh, const Font& font) {
  std::vector<std::vector<HeldBack>> runs;
  for (const int start : {467, 903, 61}) {
    runs.emplace_back();
    for (int k = 0; k < 40 && start - k >= 0; ++k) {
      const Backdrop b = sim::ALL_BACKDROPS[static_cast<std::size_t>(k) % std::size(sim::ALL_BACKDROPS)];
      runs.back().push_back({start - k, clock_capture(gh, font.glyphs, font.ink, start - k, b,
                                                      50'000u + static_cast<unsigned>(k * 13 + start), 4.0)});
    }
  }
  return runs;
}

// Corroborated reads of the held-back captures with the glyphs of `folder`, polled once a second.
struct Tally {
  int right = 0, wrong = 0;
};
Tally read_held_back(int gh, const std::vector<std::vector<HeldBack>>& runs, const AssetFolder& folder) {
  Tally tally;
  for (const auto& run : runs) {
    auto screen = clock_screen(gh);
    ClockReader reader(folder, *screen);
    for (std::size_t k = 0; k < run.size(); ++k) {
      screen->set_image(run[k].capture);
      if (const std::optional<int> value = reader.poll(1000.0 + static_cast<double>(k)))
        (*value == run[k].truth ? tally.right : tally.wrong)++;
    }
  }
  return tally;
}

TEST(ClockLearning, UnseenDigitsLearnedAtEveryHeightReadHeldBackFramesAndNeverWrong) {
  for (const Font& font : unseen_fonts()) {
    for (const int gh : {1080, 1440, 2160}) {
      const ClockLearning learned = learn(gh, font, 85, counting(135));
      EXPECT_TRUE(learned.glyphs) << font.name << " " << gh << ": " << learned.reason;
      if (!learned.glyphs) continue;
      EXPECT_EQ(learned.glyphs->learned(), "0123456789");
      EXPECT_TRUE(learned.glyphs->colon) << font.name << " " << gh;

      MemoryAssetFolder folder;
      for (auto& [path, bytes] : learned.glyphs->files()) folder.add(path, bytes);
      const auto runs = held_back(gh, font);
      const Tally tally = read_held_back(gh, runs, folder);
      EXPECT_EQ(tally.wrong, 0) << font.name << " " << gh;
      // Busy and bright backdrops defeat the reader whatever its glyphs: the learned set is measured
      // against the clock's own glyph files on the same captures.
      const Tally own = read_held_back(gh, runs, sim::vision_asset_folder(font.glyphs));
      EXPECT_GT(tally.right, 0) << font.name << " " << gh;
      EXPECT_GE(4 * tally.right, 3 * own.right)
          << font.name << " " << gh << ": " << tally.right << " against " << own.right;
    }
  }
}

TEST(ClockLearning, ShippedDigitsDoNotReadTheUnseenClock) {
  // The stand-in templates on the dot-matrix clock: what the learning is for.
  const MemoryAssetFolder shipped = sim::vision_asset_folder(sim::standin_glyphs());
  const Font font = unseen_fonts().front();
  auto screen = clock_screen(1440);
  ClockReader reader(shipped, *screen);
  int read = 0;
  for (int k = 0; k < 20; ++k) {
    screen->set_image(clock_capture(1440, font.glyphs, font.ink, 300 - k, Backdrop::gradient, 7u + k, 2.0));
    read += reader.poll(100.0 + k).has_value();
  }
  EXPECT_EQ(read, 0);
}

TEST(ClockLearning, ALoneBrightSceneBehindTheClockIsLeftOut) {
  // Snow or an explosion behind the clock for one capture now and then is play, not flicker.
  const ClockLearning learned =
      learn(1440, unseen_fonts().front(), 85, counting(135), nullptr, [](int i, sim::Frame& f) {
        if (i == 23 || i == 61) f.fill(Rgba{226, 236, 250, 255});
      });
  ASSERT_TRUE(learned.glyphs) << learned.reason;
  EXPECT_EQ(learned.glyphs->learned(), "0123456789");
}

TEST(ClockLearning, ATurnDrawnEarlyOrLateIsFollowed) {
  // A game that stutters redraws its clock a little after the second turned, and a frame that captured
  // late carries an early time: the turns do not fall at one place in the captures' seconds.
  static constexpr double SHIFT[] = {0.0, 0.2,  0.0, 0.0, 0.0, 0.0, 0.2, 0.0,
                                     0.0, 0.05, 0.0, 0.2, 0.0, 0.0, 0.0, 0.15};
  const Script stuttering = [](int i) {
    int turned = 0;
    for (int k = 0; k < 20; ++k)
      turned += i / FPS >= k + 0.3 + SHIFT[static_cast<std::size_t>(k) % std::size(SHIFT)];
    return std::optional<int>(135 - turned);
  };
  int learned_fonts = 0;
  for (const Font& font : unseen_fonts()) {
    const ClockLearning learned = learn(1440, font, 85, stuttering);
    // Thin strokes over busy scenes may leave a turn unplaced: that refuses, never learns wrong.
    if (!learned.glyphs) {
      EXPECT_TRUE(learned.reason.starts_with("could not learn: ")) << font.name;
      continue;
    }
    ++learned_fonts;
    EXPECT_EQ(learned.glyphs->learned(), "0123456789") << font.name;
    MemoryAssetFolder folder;
    for (auto& [path, bytes] : learned.glyphs->files()) folder.add(path, bytes);
    const auto runs = held_back(1440, font);
    const Tally tally = read_held_back(1440, runs, folder);
    const Tally own = read_held_back(1440, runs, sim::vision_asset_folder(font.glyphs));
    EXPECT_EQ(tally.wrong, 0) << font.name;
    // Seconds of three or four captures make fainter glyphs than the steady clock's five.
    EXPECT_GE(3 * tally.right, 2 * own.right) << font.name << ": " << tally.right << " against " << own.right;
  }
  EXPECT_GE(learned_fonts, 2);
}

TEST(ClockLearning, FailsClosedOnCapturesThatCouldTeachItWrong) {
  const Font font = unseen_fonts().front();
  struct Case {
    const char* what;
    int frames;
    Script script;
    std::function<int(int)> height;
    std::function<void(int, sim::Frame&)> spoil;
  };
  const Script count = counting(135);
  const Case cases[] = {
      {"hidden for two seconds (death cam)", 85,
       [&](int i) { return i >= 30 && i < 40 ? std::nullopt : count(i); }, nullptr, nullptr},
      {"paused for three seconds", 85, [&](int i) { return count(i < 30   ? i
                                                                 : i < 45 ? 30
                                                                          : i - 15); },
       nullptr, nullptr},
      {"jumps by 25 s (a room sync)", 85,
       [&](int i) { return std::optional<int>(*count(i) + (i >= 40 ? 25 : 0)); }, nullptr, nullptr},
      {"a new match starts", 85,
       [&](int i) { return i < 40 ? count(i) : std::optional<int>(720 - (i - 40) / 5); }, nullptr, nullptr},
      {"flickering: every other capture a flash as bright as the strokes", 85, count, nullptr,
       [](int i, sim::Frame& f) {
         if (i % 2) f.fill(Rgba{226, 236, 250, 255});
       }},
      {"the game area changes size", 85, count, [](int i) { return i < 40 ? 1440 : 1080; }, nullptr},
      {"no clock at all", 85, [](int) { return std::nullopt; }, nullptr, nullptr},
      {"too short", 30, count, nullptr, nullptr},
      {"a still scene", 85, count, nullptr, [](int, sim::Frame& f) { f.backdrop(Backdrop::gradient, 5); }},
  };
  for (const Case& c : cases) {
    const ClockLearning learned = learn(1440, font, c.frames, c.script, c.height, c.spoil);
    EXPECT_FALSE(learned.glyphs) << c.what;
    EXPECT_TRUE(learned.reason.starts_with("could not learn: ")) << c.what << ": " << learned.reason;
  }
}

}  // namespace
}  // namespace quorvel
