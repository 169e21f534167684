#include <gtest/gtest.h>

#include "input/gamepad_listener.h"
#include "input/hotkey_listener.h"

namespace quorvel {
namespace {

TEST(Listeners, PadBindingsAreParsedOnConstruction) {
  GamepadListener pad({{"powerup", "DPAD_RIGHT"}, {"map", "LT+A"}, {"reset", ""}}, [](const std::string&) {});
  EXPECT_EQ(pad.unparsed(), (std::vector<std::string>{"map (LT+A)"}));
  ASSERT_EQ(pad.masks().size(), 1u);
  EXPECT_FALSE(pad.connected());
}

TEST(Listeners, APadListenerWithoutBindingsEndsAtOnce) {
  GamepadListener pad({{"powerup", ""}}, [](const std::string&) {});
  pad.start();
  EXPECT_TRUE(pad.join(10.0));
  EXPECT_FALSE(pad.connected());
}

TEST(Listeners, StopEndsBothThreads) {
  std::vector<std::string> posted;
  HotkeyListener keys({{"start", "F2"}}, [&](const std::string& n) { posted.push_back(n); });
  keys.start();
  EXPECT_TRUE(keys.wait_ready(10.0));
  keys.stop();
  EXPECT_TRUE(keys.join(10.0));
  GamepadListener pad({{"powerup", "A"}}, [&](const std::string& n) { posted.push_back(n); });
  pad.start();
  pad.stop();
  EXPECT_TRUE(pad.join(10.0));
  EXPECT_TRUE(posted.empty());
}

TEST(SlotSchedule, EmptySlotsAreAskedOnceASecond) {
  SlotSchedule s;
  double t = 100.0;
  for (int slot = 0; slot < PAD_SLOTS; ++slot) EXPECT_TRUE(s.due(slot, t)) << slot;
  s.record(0, true, t);
  s.record(1, false, t);
  struct Case {
    int slot;
    double at;
    bool due;
  };
  static const Case cases[] = {
      {0, 100.016, true}, {1, 100.016, false}, {1, 100.999, false}, {1, 101.0, true}};
  for (const Case& c : cases) EXPECT_EQ(s.due(c.slot, c.at), c.due) << c.slot << " at " << c.at;
}

// With no pad the thread must not wake 60 times a second for nothing, but it must still come back for
// the first empty slot that is due, and poll every period again as soon as one pad answers.
TEST(SlotSchedule, PauseLastsUntilTheFirstEmptySlotIsDue) {
  SlotSchedule s;
  EXPECT_DOUBLE_EQ(s.pause_after(5.0), PAD_POLL_SECS);  // never asked: due at once, one period
  for (int slot = 0; slot < PAD_SLOTS; ++slot) s.record(slot, false, 10.0 + 0.1 * slot);
  struct Case {
    double now;
    double pause;
  };
  static const Case cases[] = {{10.3, 0.7}, {10.9, 0.1}, {10.995, PAD_POLL_SECS}, {12.0, PAD_POLL_SECS}};
  for (const Case& c : cases) EXPECT_NEAR(s.pause_after(c.now), c.pause, 1e-9) << "at " << c.now;
  s.record(2, true, 10.3);
  EXPECT_DOUBLE_EQ(s.pause_after(10.3), PAD_POLL_SECS);
}

}  // namespace
}  // namespace quorvel
