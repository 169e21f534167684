#include "app/status_line.h"

#include <gtest/gtest.h>

#include "support/settings_with.h"

namespace quorvel {
namespace {

// The settings of a file holding only `members`, no pad binding among the rest.
Settings only(const Json& members) {
  Json file{{"gamepad_powerup", ""}};
  if (members.is_object()) file.update(members);
  return test_support::settings_with(file);
}

TEST(StatusLine, FaultsThenHintsInTheirOrder) {
  struct Case {
    const char* label;
    Settings cfg;
    StatusInputs in;
    StatusLine want;
  };
  StatusInputs idle;
  idle.room_enabled = true;
  idle.room_live = true;
  idle.room = "SQUAD";
  idle.pad_bound = true;
  idle.version = "1.8.39";
  const Settings defaults = only({{"gamepad_powerup", "DPAD_RIGHT"}});

  StatusInputs lonely = idle;
  lonely.room_enabled = false;
  lonely.pad_bound = false;
  StatusInputs stale = idle;
  stale.room_live = false;
  stale.pad_connected = true;
  stale.peers = 3;
  StatusInputs broken = idle;
  broken.pad_unparsed = {"map (LT+A)", "start (Q)"};
  broken.hotkey_failed = {"powerup (F1: in use)"};
  broken.update = "1.8.40";
  broken.map_armed = true;
  StatusInputs running = idle;
  running.started = true;
  StatusInputs running_armed = running;
  running_armed.map_armed = true;
  StatusInputs crowd = idle;
  crowd.channel = 3;
  crowd.peers = 4;
  StatusInputs dev = idle;
  dev.update = "";
  StatusInputs outranked = broken;
  outranked.game_outranks = true;
  StatusInputs outranked_running = running;
  outranked_running.game_outranks = true;

  const Case cases[] = {
      {"defaults, live room",
       defaults,
       idle,
       {"DPAD_RIGHT powerup   F2 start   F5 map   no pad   SQUAD\u00b71 \u00b7 1   right-click = menu",
        false}},
      {"no room, no pad binding",
       only({}),
       lonely,
       {"no room \u2014 solo   F1 powerup   F2 start   F5 map   right-click = menu", true}},
      {"stale room, pad connected",
       defaults,
       stale,
       {"room \u2026   DPAD_RIGHT powerup   F2 start   F5 map   pad ok   right-click = menu", true}},
      {"every fault",
       only(Json{{"hotkey_map", "F6"}}),
       broken,
       {"BAD PAD BIND: map (LT+A), start (Q)   HOTKEY IN USE: powerup (F1: in use)   "
        "v1.8.40 available (you have v1.8.39) \u2014 right-click to download   PRESS F6 AGAIN TO CHANGE MAP  "
        " "
        "F1 powerup   F2 start   no pad   SQUAD\u00b71 \u00b7 1   right-click = menu",
        true}},
      {"game as admin before every other fault",
       only(Json{{"hotkey_map", "F6"}}),
       outranked,
       {"GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO   BAD PAD BIND: map (LT+A), start (Q)   "
        "HOTKEY IN USE: powerup (F1: in use)   "
        "v1.8.40 available (you have v1.8.39) \u2014 right-click to download   PRESS F6 AGAIN TO CHANGE MAP  "
        " "
        "F1 powerup   F2 start   no pad   SQUAD\u00b71 \u00b7 1   right-click = menu",
        true}},
      {"game as admin stays during the match",
       defaults,
       outranked_running,
       {"GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO", true}},
      {"running: no hints", defaults, running, {"", false}},
      {"running and armed, pad map key",
       only(Json{{"gamepad_map", "LB+A"}}),
       running_armed,
       {"PRESS LB+A AGAIN TO CHANGE MAP", true}},
      {"channel and peers",
       only(Json{{"hotkey_powerup", "CTRL+P"}, {"hotkey_start", "HOME"}}),
       crowd,
       {"CTRL+P powerup   HOME start   F5 map   no pad   SQUAD\u00b73 \u00b7 4   right-click = menu", false}},
      {"current version",
       defaults,
       dev,
       {"DPAD_RIGHT powerup   F2 start   F5 map   no pad   SQUAD\u00b71 \u00b7 1   right-click = menu",
        false}},
  };
  for (const Case& c : cases) EXPECT_EQ(status_line(c.cfg, c.in), c.want) << c.label;
}

TEST(StatusLine, ClockLearningsNoteShowsInAMatchAmongTheFaultsOrAfterTheNotice) {
  StatusInputs running;
  running.room_enabled = true;
  running.room_live = true;
  running.room = "SQUAD";
  running.started = true;
  running.learning = "LEARNING CLOCK DIGITS: CHECKING";
  running.learning_fault = true;
  EXPECT_EQ(status_line(only({}), running), (StatusLine{"LEARNING CLOCK DIGITS: CHECKING", true}));
  running.learning = "LEARNED CLOCK DIGITS: 0123456789";
  running.learning_fault = false;
  running.notice = "Learned data forgotten.";
  running.hotkey_failed = {"reset (F3: in use)"};
  EXPECT_EQ(
      status_line(only({}), running),
      (StatusLine{
          "HOTKEY IN USE: reset (F3: in use)   Learned data forgotten.   LEARNED CLOCK DIGITS: 0123456789",
          true}));
  StatusInputs idle = running;
  idle.started = false;
  idle.hotkey_failed.clear();
  idle.notice.clear();
  idle.learning = "NO CLOCK FOUND: F7 > LEARN CLOCK DIGITS";
  idle.learning_fault = true;
  EXPECT_EQ(status_line(only({{"gamepad_powerup", ""}}), idle).text,
            "NO CLOCK FOUND: F7 > LEARN CLOCK DIGITS   F1 powerup   F2 start   F5 map   SQUAD\u00b71 \u00b7 "
            "1   right-click = menu");
}

TEST(StatusLine, MapHint) {
  EXPECT_EQ(map_hint(only({}), false, false), "F5 map");
  EXPECT_EQ(map_hint(only({}), true, false), "F5 map (again to change)");
  EXPECT_EQ(map_hint(only({{"gamepad_map", ""}, {"hotkey_map", "M"}}), true, true),
            "PRESS M AGAIN TO CHANGE MAP");
}

}  // namespace
}  // namespace quorvel
