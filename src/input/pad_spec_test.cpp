#include "input/pad_spec.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Names = std::vector<std::string>;

TEST(PadSpec, Parse) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"lb + dpad-left", 0x0104}, {"A", 0x1000},        {"dpad_right", 0x0008},  {"Y+X+B+A", 0xF000},
      {"start+back", 0x0030},     {"ls+rs+rb", 0x02C0}, {"LB+LT", std::nullopt}, {"LB+", std::nullopt},
      {"", std::nullopt},         {"+A", std::nullopt}, {"DPAD", std::nullopt},  {"RT", std::nullopt},
  };
  for (const auto& [spec, expected] : cases) EXPECT_EQ(parse_gamepad(spec), expected) << spec;
}

TEST(PadSpec, BindingsKeepParsedAndListUnparsed) {
  GamepadBindings pad({{"powerup", "DPAD_RIGHT"}, {"start", ""}, {"reset", "LT+A"}, {"map", "lb+a"}});
  ASSERT_EQ(pad.masks().size(), 2u);
  EXPECT_EQ(pad.masks()[0], (std::pair<std::string, std::uint16_t>{"powerup", 0x0008}));
  EXPECT_EQ(pad.masks()[1], (std::pair<std::string, std::uint16_t>{"map", 0x1100}));
  EXPECT_EQ(pad.unparsed(), Names{"reset (LT+A)"});
  EXPECT_EQ(pad.poll_once(0xFFFF, 0), (Names{"powerup", "map"}));
}

TEST(PadSpec, EdgesAndHoldDrivenByHand) {
  GamepadBindings pad(std::vector<Binding>{{"powerup", "DPAD_RIGHT"}});
  const std::tuple<std::uint16_t, double, Names> steps[] = {
      {0x0008, 0, {"powerup"}}, {0x0008, 1.99, {}},       {0x0008, 2.0, {"powerup_hold"}},
      {0x0008, 5, {}},          {0x0000, 5.5, {}},        {0x0008, 6, {"powerup"}},
      {0x0000, 7.9, {}},        {0x0008, 8, {"powerup"}}, {0x0008, 9.9, {}},  // released at 1.9 s: no hold
  };
  for (const auto& [buttons, now, fired] : steps) EXPECT_EQ(pad.poll_once(buttons, now), fired) << now;
}

TEST(PadSpec, CombinationsFireInBindingOrder) {
  GamepadBindings pad({{"start", "LB+DPAD_LEFT"}, {"map", "DPAD_LEFT"}});
  EXPECT_EQ(pad.poll_once(0x0100, 0), Names{});
  EXPECT_EQ(pad.poll_once(0x0104, 1), (Names{"start", "map"}));
  EXPECT_EQ(pad.poll_once(0x0004, 2), Names{});                       // LB released: the combination is up
  EXPECT_EQ(pad.poll_once(0x0104, 3), (Names{"start", "map_hold"}));  // map has been down since 1
  EXPECT_EQ(pad.poll_once(0x0104, 5), Names{"start_hold"});
}

}  // namespace
}  // namespace quorvel
