#include "display/hud/premultiply.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvel {
namespace {

TEST(Premultiply, GivesBlueGreenRedAlphaWithRoundedPremultipliedColour) {
  static const struct {
    Rgba in;
    std::array<int, 4> bgra;
  } cases[] = {
      {{255, 128, 0, 128}, {0, 64, 128, 128}}, {{147, 197, 239, 60}, {56, 46, 35, 60}},
      {{200, 100, 50, 0}, {0, 0, 0, 0}},       {{200, 100, 50, 255}, {50, 100, 200, 255}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}},      {{1, 1, 1, 127}, {0, 0, 0, 127}},  // 0.498 rounds down
      {{1, 2, 1, 128}, {1, 1, 1, 128}},  // 0.502 and 1.004 round to 1
  };
  for (const auto& c : cases) {
    RgbaImage img(1, 1, c.in);
    const std::vector<std::uint8_t> out = premultiply(img);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), c.bgra)
        << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b) << "," << int(c.in.a);
  }
}

TEST(Premultiply, KeepsRowsTopDownWithoutPadding) {
  RgbaImage img(203, 248);
  img.set(0, 0, {0, 0, 255, 255});
  img.set(202, 247, {255, 0, 0, 255});
  const std::vector<std::uint8_t> out = premultiply(img);
  ASSERT_EQ(out.size(), 203u * 248u * 4u);
  EXPECT_EQ(out[0], 255);               // blue first
  EXPECT_EQ(out[out.size() - 2], 255);  // red third, in the last pixel
}

}  // namespace
}  // namespace quorvel
