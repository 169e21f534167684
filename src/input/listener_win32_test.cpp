#include <gtest/gtest.h>

#include "input/hotkey_listener.h"

namespace quorvel {
namespace {

// Keys no desktop holds, so the tests never collide with anything else registered on the machine.
TEST(HotkeyListenerWin32, FailedEntriesAndKeysFreedAfterStop) {
  HotkeyListener first({{"powerup", "CTRL+SHIFT+ALT+F9"},
                        {"start", "ctrl+shift+alt+f9"},
                        {"reset", "F13"},
                        {"hide", ""},
                        {"map", "CTRL+SHIFT+ALT+F10"}},
                       [](const std::string&) {});
  first.start();
  ASSERT_TRUE(first.wait_ready(10.0));
  EXPECT_EQ(first.failed(),
            (std::vector<std::string>{"start (ctrl+shift+alt+f9: in use)", "reset (F13: not a key)"}));

  HotkeyListener second({{"map", "CTRL+SHIFT+ALT+F10"}}, [](const std::string&) {});
  second.start();
  ASSERT_TRUE(second.wait_ready(10.0));
  EXPECT_EQ(second.failed(), (std::vector<std::string>{"map (CTRL+SHIFT+ALT+F10: in use)"}));

  first.stop();
  ASSERT_TRUE(first.join(10.0));
  HotkeyListener third({{"map", "CTRL+SHIFT+ALT+F10"}}, [](const std::string&) {});
  third.start();
  ASSERT_TRUE(third.wait_ready(10.0));
  EXPECT_TRUE(third.failed().empty());
  third.stop();
  second.stop();
  EXPECT_TRUE(third.join(10.0));
}

}  // namespace
}  // namespace quorvel
