#include "settings/bindings.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Bindings, FromTheSettingsInListenerOrder) {
  Settings cfg = DEFAULT_SETTINGS();
  cfg.hotkey_start = "CTRL+F2";
  cfg.hotkey_quit = "";
  cfg.gamepad_map = "LB+A";
  cfg.gamepad_powerup = "";
  std::vector<Binding> keys = hotkey_bindings(cfg);
  EXPECT_EQ(keys, (std::vector<Binding>{{"powerup", "F1"},
                                        {"start", "CTRL+F2"},
                                        {"reset", "F3"},
                                        {"hide", "F4"},
                                        {"map", "F5"},
                                        {"quit", ""},
                                        {"settings", "F7"}}));
  EXPECT_EQ(gamepad_bindings(cfg),
            (std::vector<Binding>{{"powerup", ""}, {"start", ""}, {"reset", ""}, {"map", "LB+A"}}));
}

}  // namespace
}  // namespace quorvel
