/*
 * Checks which single line hud_notice picks from competing inputs, and how hud_learning_notice
 * rewords a learning note. Each table row fills a HudNoticeInputs, or gives one note, and states
 * the expected text and amber flag, or no notice at all. The shared faults at the top pair a kind,
 * which decides the priority, with the text that comes back in ASCII capitals.
 */
#include "app/hud_notice.h"

#include <gtest/gtest.h>

#include "settings/settings_form.h"

namespace quorvel {
namespace {

using Kind = StatusFault::Kind;

const StatusFault OUTRANKS{Kind::game_outranks, std::string(GAME_OUTRANKS_WARNING)};
// The small letters make the change to capitals visible: "reset (F3: in use)" has to come back as
// "RESET (F3: IN USE)".
const StatusFault HOTKEY{Kind::hotkey, "HOTKEY IN USE: reset (F3: in use)"};
const StatusFault PAD{Kind::pad_bind, "BAD PAD BIND: X_BUTTON"};
const StatusFault ARMED{Kind::map_armed, "PRESS F5 AGAIN TO CHANGE MAP"};
const StatusFault ROOM{Kind::room, "room \u2026"};
const StatusFault SOLO{Kind::solo, "no room \u2014 solo"};
// hud_notice does not search for this kind, so in the row that uses it the amber line is made from
// the note `failed`, which has the same words.
const StatusFault LEARN_FAULT{Kind::learning, "COULD NOT LEARN: no clock in the captures"};

// The hint's time limit is held from both sides: 0 and 59.9 seconds show it, 60.0 no longer does.
// The faults {PAD, HOTKEY, OUTRANKS} must still give OUTRANKS, because the order of kinds counts
// before the order of the list.
TEST(HudNotice, FaultsThenLearningThenTheFirstStartsHint) {
  // Flagged as a fault, yet the notice expected from it is not amber: a text that begins with
  // LEARNING gets false whatever its flag.
  const StatusLine learning{"LEARNING CLOCK DIGITS (12 S): KEEP PLAYING WITH THE CLOCK ON SCREEN", true};
  const StatusLine failed{"COULD NOT LEARN: no clock in the captures", true};
  static const struct {
    const char* what;
    std::vector<StatusFault> faults;
    std::optional<StatusLine> learning;
    bool first_start;
    double since_start;
    std::optional<HudNotice> want;
  } cases[] = {
      {"nothing to say", {}, std::nullopt, false, 5, std::nullopt},
      {"the room and solo are the strip's", {ROOM, SOLO}, std::nullopt, false, 5, std::nullopt},
      {"rights",
       {OUTRANKS, SOLO},
       std::nullopt,
       false,
       5,
       HudNotice{"GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO", true}},
      {"hotkey in capitals",
       {SOLO, HOTKEY},
       std::nullopt,
       false,
       5,
       HudNotice{"HOTKEY IN USE: RESET (F3: IN USE)", true}},
      {"pad", {PAD}, std::nullopt, false, 5, HudNotice{"BAD PAD BIND: X_BUTTON", true}},
      {"rights before a hotkey and a pad",
       {PAD, HOTKEY, OUTRANKS},
       std::nullopt,
       false,
       5,
       HudNotice{"GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO", true}},
      {"a hotkey before a pad",
       {PAD, HOTKEY},
       std::nullopt,
       false,
       5,
       HudNotice{"HOTKEY IN USE: RESET (F3: IN USE)", true}},
      {"the refused press answered first",
       {OUTRANKS, ARMED},
       std::nullopt,
       false,
       5,
       HudNotice{"PRESS F5 AGAIN TO CHANGE MAP", true}},
      {"faults before learning",
       {HOTKEY},
       learning,
       true,
       5,
       HudNotice{"HOTKEY IN USE: RESET (F3: IN USE)", true}},
      {"learning before the hint", {SOLO}, learning, true, 5, HudNotice{"LEARNING THE CLOCK", false}},
      {"learning's own fault comes from its note",
       {LEARN_FAULT},
       failed,
       false,
       5,
       HudNotice{"COULD NOT LEARN: NO CLOCK IN THE CAPTURES", true}},
      {"first start", {SOLO}, std::nullopt, true, 0, HudNotice{"F7: SETTINGS", false}},
      {"first start, a minute on", {}, std::nullopt, true, FIRST_START_HINT_SECS, std::nullopt},
      {"first start, just under a minute", {}, std::nullopt, true, 59.9, HudNotice{"F7: SETTINGS", false}},
      {"a later start", {}, std::nullopt, false, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    HudNoticeInputs in;
    in.faults = c.faults;
    in.learning = c.learning;
    in.first_start = c.first_start;
    in.since_start = c.since_start;
    EXPECT_EQ(hud_notice(DEFAULT_SETTINGS(), in), c.want) << c.what;
  }
}

TEST(HudNotice, TheHintNamesTheSettingsKey) {
  Settings cfg = DEFAULT_SETTINGS();
  cfg.hotkey_settings = "f9";
  HudNoticeInputs in;
  // since_start keeps its default of 0, which is inside the hint's time.
  in.first_start = true;
  EXPECT_EQ(hud_notice(cfg, in), (HudNotice{"F9: SETTINGS", false}));
}

TEST(HudNotice, LearningNotesInTheHudsWords) {
  static const struct {
    StatusLine note;
    HudNotice want;
  } cases[] = {
      {{"LEARNING CLOCK DIGITS (16 S): KEEP PLAYING WITH THE CLOCK ON SCREEN", true},
       {"LEARNING THE CLOCK", false}},
      {{"LEARNING CLOCK DIGITS: CHECKING", true}, {"LEARNING THE CLOCK", false}},
      {{"LEARNED CLOCK DIGITS: 0123456789", false}, {"LEARNED CLOCK DIGITS", false}},
      {{"COULD NOT LEARN: the digits did not hold", true},
       {"COULD NOT LEARN: THE DIGITS DID NOT HOLD", true}},
      {{"NO CLOCK FOUND: F7 > LEARN CLOCK DIGITS", true}, {"NO CLOCK FOUND: F7 > LEARN CLOCK DIGITS", true}},
  };
  // The last row matches none of the prefixes, so it keeps its text and its fault flag.
  for (const auto& c : cases) EXPECT_EQ(hud_learning_notice(c.note), c.want) << c.note.text;
}

}  // namespace
}  // namespace quorvel
