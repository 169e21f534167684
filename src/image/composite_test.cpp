#include "image/composite.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Over, FollowsPorterDuffWithStraightAlpha) {
  static const struct {
    const char* name;
    Rgba src, dst, expected;
  } cases[] = {
      {"transparent source leaves dst", {255, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"opaque source replaces dst", {9, 8, 7, 255}, {1, 2, 3, 200}, {9, 8, 7, 255}},
      {"over nothing keeps the source", {100, 150, 200, 60}, {0, 0, 0, 0}, {100, 150, 200, 60}},
      // half black over opaque white: white keeps 127/255 of its weight, alpha stays 255
      {"half over opaque", {0, 0, 0, 128}, {255, 255, 255, 255}, {127, 127, 127, 255}},
      // black 190 over blue 60: alpha 190 + 60 * 65 / 255 = 205.29; blue 239 * 15.29 / 205.29 = 17.8
      {"shadow under a faint stroke", {0, 0, 0, 190}, {147, 197, 239, 60}, {11, 15, 18, 205}},
  };
  for (const auto& c : cases) EXPECT_EQ(over(c.src, c.dst), c.expected) << c.name;
}

TEST(AlphaComposite, ClipsAtEveryEdgeIncludingNegativeOffsets) {
  RgbaImage dst(4, 3, {0, 0, 0, 0});
  const RgbaImage src(3, 2, {255, 255, 255, 255});
  alpha_composite(dst, src, -1, -1);  // covers x 0..1, y 0
  alpha_composite(dst, src, 3, 2);    // covers x 3, y 2
  alpha_composite(dst, src, 10, 10);  // entirely outside
  int covered = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) covered += dst.at(x, y).a == 255;
  EXPECT_EQ(covered, 3);
  EXPECT_EQ(dst.at(0, 0).a, 255);
  EXPECT_EQ(dst.at(1, 0).a, 255);
  EXPECT_EQ(dst.at(3, 2).a, 255);
}

}  // namespace
}  // namespace quorvel
