#include "match_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace quorvel::fakegame {

void PrintTo(const Scene& s, std::ostream* os) {
  *os << phase_name(s.phase) << " step " << s.step << " map '" << s.map << "' clock "
      << (s.clock ? std::to_string(*s.clock) : "-") << " banner '" << s.banner << "' " << s.banner_phase;
}

namespace {

TEST(MatchScript, ParsesEachStepKind) {
  const auto steps = parse_script("menu:3,load:narrows:4.5,clock:905,clock:70:12,menu");
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0], (Step{Phase::menu, "", 0, 3.0}));
  EXPECT_EQ(steps[1], (Step{Phase::loading, "narrows", 0, 4.5}));
  EXPECT_EQ(steps[2], (Step{Phase::match, "", 905, std::nullopt}));
  EXPECT_EQ(steps[3], (Step{Phase::match, "", 70, 12.0}));
  EXPECT_EQ(steps[4], (Step{Phase::menu, "", 0, std::nullopt}));
}

TEST(MatchScript, RejectsBadSteps) {
  static const char* const BAD[] = {
      "",      "menu:",     "menu:-1",    "menu:x",       "load",    "load::3",         "load:pit:3:4",
      "clock", "clock:9.5", "clock:6000", "clock:90:nan", "lobby:3", "menu:3,,clock:60"};
  for (const char* text : BAD) EXPECT_THROW(parse_script(text), std::invalid_argument) << text;
}

TEST(MatchScript, ScenesAlongAMatch) {
  const auto steps = parse_script("menu:3,load:narrows:4,clock:65");
  struct Case {
    double t;
    Scene want;
  };
  static const Case CASES[] = {
      {0.0, {Phase::menu, 0, "", std::nullopt, "", 1.0}},
      {2.99, {Phase::menu, 0, "", std::nullopt, "", 1.0}},
      {3.0, {Phase::loading, 1, "narrows", std::nullopt, "", 1.0}},
      {7.0, {Phase::match, 2, "", 65, "", 1.0}},
      {7.99, {Phase::match, 2, "", 65, "", 1.0}},
      {8.0, {Phase::match, 2, "", 64, "", 1.0}},
      // The clock turns to 1:00 five seconds in: the banner enters in eight steps over 0.4 s.
      {12.0, {Phase::match, 2, "", 60, "one_minute", 0.0}},
      {12.1, {Phase::match, 2, "", 60, "one_minute", 0.25}},
      {12.5, {Phase::match, 2, "", 60, "one_minute", 1.0}},
      {15.9, {Phase::match, 2, "", 57, "one_minute", 1.0}},
      {16.0, {Phase::match, 2, "", 56, "", 1.0}},
      {42.0, {Phase::match, 2, "", 30, "thirty_seconds", 0.0}},
      {71.5, {Phase::match, 2, "", 1, "", 1.0}},
      {72.0, {Phase::match, 2, "", 0, "game_over", 0.0}},
      {76.9, {Phase::match, 2, "", 0, "game_over", 1.0}},
      // Once the game-over banner has gone, the script is over: a menu for ever.
      {77.0, {Phase::menu, -1, "", std::nullopt, "", 1.0}},
      {5000.0, {Phase::menu, -1, "", std::nullopt, "", 1.0}},
  };
  for (const Case& c : CASES) EXPECT_EQ(scene_at(steps, c.t), c.want) << "t=" << c.t;
}

TEST(MatchScript, ClockStepCutShortEndsWithoutGameOver) {
  const auto steps = parse_script("clock:905:10,menu:2,clock:900");
  EXPECT_EQ(scene_at(steps, 9.5).clock, 896);
  EXPECT_EQ(scene_at(steps, 10.5).phase, Phase::menu);
  EXPECT_EQ(scene_at(steps, 12.0).clock, 900);
}

TEST(MatchScript, NextChangeIsTheNextMomentTheSceneDiffers) {
  const auto steps = parse_script("menu:3,load:narrows:4,clock:65");
  struct Case {
    double t;
    std::optional<double> want;
  };
  static const Case CASES[] = {
      {0.0, 3.0},    {3.5, 7.0},   {7.0, 8.0},   {7.2, 8.0},   {11.5, 12.0},         {12.0, 12.05},
      {12.42, 13.0}, {15.5, 16.0}, {71.2, 72.0}, {76.0, 77.0}, {77.0, std::nullopt},
  };
  for (const Case& c : CASES) {
    const auto got = next_change(steps, c.t);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << "t=" << c.t;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << "t=" << c.t;
    }
  }
  // Between two changes the scene stays as it is.
  for (double t = 0; t < 80; t += 0.01) {
    const auto next = next_change(steps, t);
    if (!next) break;
    EXPECT_EQ(scene_at(steps, t), scene_at(steps, (t + *next) / 2 - 1e-9)) << "t=" << t;
  }
  EXPECT_EQ(next_change(parse_script("load:pit"), 100.0), std::nullopt);
}

}  // namespace
}  // namespace quorvel::fakegame
