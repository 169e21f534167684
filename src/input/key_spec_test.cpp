#include "input/key_spec.h"

#include <set>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(KeySpec, TableHoldsFiftyEightDistinctKeys) {
  std::set<std::string_view> names;
  for (const auto& key : VK) names.insert(key.name);
  EXPECT_EQ(names.size(), 58u);
  EXPECT_EQ(parse_hotkey("F12")->vk, 0x7Bu);
  EXPECT_EQ(parse_hotkey("a")->vk, 65u);
  EXPECT_EQ(parse_hotkey("0")->vk, 48u);
  EXPECT_EQ(parse_hotkey("numlock")->vk, 144u);
  EXPECT_EQ(parse_hotkey("Backspace")->vk, 8u);
}

TEST(KeySpec, Parse) {
  const std::pair<const char*, std::optional<Hotkey>> cases[] = {
      {"ctrl + shift + f1", Hotkey{KEY_MOD_CONTROL | KEY_MOD_SHIFT, 0x70}},
      {"Control+f1", Hotkey{KEY_MOD_CONTROL, 0x70}},
      {"CTRL+F1", Hotkey{KEY_MOD_CONTROL, 0x70}},
      {"shift + alt + p", Hotkey{KEY_MOD_SHIFT | KEY_MOD_ALT, 'P'}},
      {"win+super+space", Hotkey{KEY_MOD_WIN, 32}},
      {"+F1", Hotkey{0, 0x70}},
      {"F1+A", Hotkey{0, 'A'}},
      {" F 1 ", Hotkey{0, 0x70}},
      {"F13", std::nullopt},
      {"UP", std::nullopt},
      {"", std::nullopt},
      {"F1+", std::nullopt},
      {"F1+X1", std::nullopt},
      {"CTRL+ALT", std::nullopt},
      {";", std::nullopt},
      {"NUMPAD0", std::nullopt},
  };
  for (const auto& [spec, expected] : cases) EXPECT_EQ(parse_hotkey(spec), expected) << spec;
}

TEST(KeySpec, ShouldFireHold) {
  EXPECT_FALSE(should_fire_hold(true, 0.0, 1.9, false));
  EXPECT_TRUE(should_fire_hold(true, 0.0, 2.0, false));
  EXPECT_TRUE(should_fire_hold(true, 0.0, 9.0, false));
  EXPECT_TRUE(should_fire_hold(true, 10.0, 10.5, false, 0.5));
  for (double now : {0.0, 2.0, 100.0}) {
    EXPECT_FALSE(should_fire_hold(false, 0.0, now, false)) << now;
    EXPECT_FALSE(should_fire_hold(true, 0.0, now, true)) << now;
    EXPECT_FALSE(should_fire_hold(true, std::nullopt, now, false)) << now;
  }
}

}  // namespace
}  // namespace quorvel
