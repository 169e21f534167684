// Learning the clock's digits from clocks drawn by a renderer the learner was not written against (the
// font clock: TrueType digits, per-pixel slant, light ink blended over scenes of its own), and never
// reading wrong with what was learned. The full matrix of digit sets, heights, rates, scenes and turn
// timings is the clock-learning-accuracy tool; these cases are a representative subset of it.

#include <gtest/gtest.h>

#include "gamesim/font_clock_learning.h"

namespace quorvel {
namespace {

using namespace fontclock;

constexpr int HEIGHTS[] = {1080, 1440, 2160};

const std::vector<DigitSet>& sets() {
  static const std::vector<DigitSet> all = [] {
    static const auto shipped = AssetFolder::directory(QUORVEL_GENERATED_ASSETS);
    return digit_sets(shipped->read("glyphs/0.png") ? shipped.get() : nullptr);
  }();
  return all;
}

TEST(FontClock, TheFontsAreInstalled) {
  // Without the Debian font packages the TrueType half of the cases would pass by having nothing to do.
  EXPECT_GE(truetype_sets().size(), 4u) << "install fonts-dejavu-core fonts-liberation2 fonts-freefont-ttf "
                                           "fonts-noto-mono";
}

TEST(FontClock, EveryDigitSetLiesWithinTheReadersBand) {
  // The game draws its clock inside the band the reader searches, from 0:00 to 15:59; a set placed
  // partly outside it would be a clock no glyph file could read, not a test of learning.
  for (const DigitSet& set : sets())
    for (const int gh : HEIGHTS)
      for (const int seconds : {0, 599, 959})
        EXPECT_LT(ink_outside_band(set, gh, seconds), 0.3)
            << set.name << " " << gh << " " << clock_text(seconds);
}

TEST(FontClock, TheSetsOwnGlyphFilesReadItsClock) {
  // The font clock is a clock the reader can read: with the set's own glyph files a good share of the
  // held-back captures read right (busy and bright scenes defeat single reads with any glyphs). This is
  // what learning is measured against.
  for (const DigitSet& set : sets()) {
    const ReadTally own = read_held_back(held_back(set, 1440), 1440, own_glyphs(set));
    EXPECT_GE(own.right, 20) << set.name;
  }
}

const DigitSet& named(const char* name) {
  for (const DigitSet& s : sets())
    if (s.name == name) return s;
  throw std::invalid_argument(std::string("no digit set ") + name);
}

std::string described(const char* set, const LearningCase& c) {
  return std::string(set) + " " + std::to_string(c.game_height) + " at " + std::to_string(c.rate) + "/s, " +
         scenes_name(c.scenes) + ", " + turns_name(c.turns);
}

TEST(ClockLearningFontClock, LearnsAMonospacedClockWhoseColonTakesADigitsRoom) {
  // A monospaced font gives the colon a whole digit's cell: the gap before the last two digits is wider
  // than a digit, which the reader took for a lost digit with any glyphs, so every learned set was
  // refused ("the learned digits read no capture of the clock"). The learned colon file now carries
  // that room, and the reads with what was learned are never wrong.
  const DigitSet& set = named("DejaVu Sans Mono Bold");
  for (const int gh : {1440, 2160})
    for (const Turns turns : {Turns::on_time, Turns::late_and_early}) {
      const LearningCase c{gh, 5, Scenes::every_capture, turns, 194};
      const ClockLearning learned = learn(set, c);
      ASSERT_TRUE(learned.glyphs) << described(set.name.c_str(), c) << ": " << learned.reason;
      EXPECT_EQ(learned.glyphs->learned(), "0123456789");
      const std::vector<HeldBack> captures = held_back(set, gh);
      std::vector<std::string> wrong;
      const ReadTally tally = read_held_back(captures, gh, learned_glyphs(*learned.glyphs), &wrong);
      const ReadTally own = read_held_back(captures, gh, own_glyphs(set));
      EXPECT_EQ(tally.wrong, 0) << described(set.name.c_str(), c) << ": "
                                << (wrong.empty() ? "" : wrong.front());
      EXPECT_GE(4 * tally.right, 3 * own.right) << tally.right << " against " << own.right;
    }
}

TEST(ClockLearningFontClock, RefusesWithAReasonWhatItCannotLearnFrom) {
  // One capture a second cannot tell the strokes from the scene, and a scene that hardly moves cannot
  // either: whatever the font, these refuse and say why, never learn.
  struct Case {
    const char* set;
    LearningCase run;
    const char* reason;
  };
  static const Case CASES[] = {
      {"Liberation Sans", {1440, 1, Scenes::every_capture, Turns::on_time, 194}, "too few captures a second"},
      {"FreeSerif Bold",
       {2160, 1, Scenes::every_capture, Turns::late_and_early, 727},
       "too few captures a second"},
      {"Noto Sans Mono",
       {1080, 5, Scenes::mostly_still, Turns::on_time, 194},
       "the scene behind the clock hardly changed"},
  };
  for (const Case& c : CASES) {
    const ClockLearning learned = learn(named(c.set), c.run);
    EXPECT_FALSE(learned.glyphs) << described(c.set, c.run);
    EXPECT_TRUE(learned.reason.starts_with(std::string("could not learn: ") + c.reason))
        << described(c.set, c.run) << ": " << learned.reason;
  }
}

TEST(ClockLearningFontClock, LearnsOverScenesThatChangeOnlyEveryFewSeconds) {
  // A player standing still, then turning: the scene behind the clock holds for three seconds at a time.
  // Within a still scene spread tells nothing, and bright scene passed for strokes (scene cuts looked
  // like the tens digit changing). Each case learns all ten digits, and what it learned never gives the
  // reader a wrong value it would report.
  struct Case {
    const char* set;
    LearningCase run;
  };
  static const Case CASES[] = {
      {"DejaVu Sans Condensed Bold", {1440, 5, Scenes::every_few_seconds, Turns::on_time, 302}},
      {"Liberation Sans", {1440, 10, Scenes::every_few_seconds, Turns::late_and_early, 727}},
      {"FreeSerif Bold", {2160, 5, Scenes::every_few_seconds, Turns::late_and_early, 194}},
      {"Noto Sans Mono", {1080, 10, Scenes::every_few_seconds, Turns::on_time, 431}},
      {"DejaVu Sans Mono Bold", {1440, 2, Scenes::every_few_seconds, Turns::on_time, 727}},
  };
  for (const Case& c : CASES) {
    const DigitSet& set = named(c.set);
    const ClockLearning learned = learn(set, c.run);
    ASSERT_TRUE(learned.glyphs) << described(c.set, c.run) << ": " << learned.reason;
    EXPECT_EQ(learned.glyphs->learned(), "0123456789") << described(c.set, c.run);
    std::vector<std::string> wrong;
    const ReadTally tally = read_held_back(held_back(set, c.run.game_height), c.run.game_height,
                                           learned_glyphs(*learned.glyphs), &wrong);
    EXPECT_EQ(tally.corroborated_wrong, 0)
        << described(c.set, c.run) << ": " << (wrong.empty() ? "" : wrong.front());
    EXPECT_GT(tally.right, 0) << described(c.set, c.run);
  }
}

TEST(ClockLearningFontClock, AtTwoCapturesASecondASceneChangeBesideTheDigitsIsNoTensTurn) {
  // Each second's cover is the chance of two scenes; a bright one held over two seconds left of the
  // last digit passes for the tens digit changing off its ten-second beat, and may stand higher than
  // the tens digit's own change (which at 12:00 is the minutes' too). A beat whose labels read the
  // captures as no clock, or out of step, is not the tens digit's; the next is tried.
  struct Case {
    const char* set;
    Turns turns;
  };
  static const Case CASES[] = {
      {"FreeSerif Bold", Turns::on_time},
      {"FreeSerif Bold", Turns::late_and_early},
      {"Liberation Sans", Turns::on_time},
      {"DejaVu Sans Mono Bold", Turns::late_and_early},
  };
  for (const Case& c : CASES) {
    const LearningCase run{1080, 2, Scenes::every_capture, c.turns, 727};
    const DigitSet& set = named(c.set);
    const ClockLearning learned = learn(set, run);
    ASSERT_TRUE(learned.glyphs) << described(c.set, run) << ": " << learned.reason;
    EXPECT_EQ(learned.glyphs->learned(), "0123456789");
    const ReadTally tally =
        read_held_back(held_back(set, run.game_height), run.game_height, learned_glyphs(*learned.glyphs));
    EXPECT_EQ(tally.wrong, 0) << described(c.set, run);
    EXPECT_GT(tally.right, 0) << described(c.set, run);
  }
}

TEST(ClockLearningFontClock, RefusesAClockThatStopsOrJumpsOverStillScenes) {
  // Still scenes make every pixel hold its level through a second; a clock that stops (a paused game)
  // or jumps (a room sync) over them must still be refused, whatever the rate.
  struct Case {
    const char* set;
    LearningCase run;
    const char* reason;
  };
  LearningCase paused{1440, 5, Scenes::every_few_seconds, Turns::on_time, 302};
  paused.stops_at = 7.2;
  LearningCase paused_fast{2160, 10, Scenes::every_few_seconds, Turns::late_and_early, 727};
  paused_fast.stops_at = 9.6;
  LearningCase jumped{1440, 5, Scenes::every_few_seconds, Turns::on_time, 302};
  jumped.stops_at = 6.4, jumped.jump = 47;
  LearningCase jumped_slow{1080, 2, Scenes::every_capture, Turns::on_time, 727};
  jumped_slow.stops_at = 8.8, jumped_slow.jump = -23;
  LearningCase jumped_ahead{1080, 2, Scenes::every_capture, Turns::late_and_early, 727};
  jumped_ahead.stops_at = 5.3, jumped_ahead.jump = 30;
  const Case cases[] = {
      {"DejaVu Sans Condensed Bold", paused, "the clock stood still"},
      {"Liberation Sans", paused_fast, "the clock stood still"},
      {"FreeSerif Bold", jumped, ""},
      {"DejaVu Sans Mono Bold", jumped_slow, ""},
      {"Liberation Sans", jumped_ahead, ""},
  };
  for (const Case& c : cases) {
    const ClockLearning learned = learn(named(c.set), c.run);
    EXPECT_FALSE(learned.glyphs) << described(c.set, c.run);
    EXPECT_TRUE(learned.reason.starts_with(std::string("could not learn: ") + c.reason))
        << described(c.set, c.run) << ": " << learned.reason;
  }
}

}  // namespace
}  // namespace quorvel
