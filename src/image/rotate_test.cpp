#include "image/rotate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

// Centre of mass of the alpha channel.
std::pair<double, double> centroid(const RgbaImage& img) {
  double sx = 0, sy = 0, s = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const double a = img.at(x, y).a;
      sx += a * x, sy += a * y, s += a;
    }
  return {sx / s, sy / s};
}

TEST(Rotate, KeepsTheSizeAndAZeroTurnChangesNothing) {
  RgbaImage img(31, 17, {10, 20, 30, 255});
  img.set(3, 4, {200, 100, 50, 128});
  const RgbaImage same = rotate(img, 0.0);
  EXPECT_EQ(same, img);
  const RgbaImage turned = rotate(img, 3.5871780859598448);
  EXPECT_EQ(turned.width, 31);
  EXPECT_EQ(turned.height, 17);
}

TEST(Rotate, NegativeAnglesTurnClockwiseOnScreen) {
  // A dot right of the centre goes down under a clockwise turn, up under a counter-clockwise one.
  RgbaImage img(61, 61);
  for (int y = 29; y <= 31; ++y)
    for (int x = 48; x <= 50; ++x) img.set(x, y, {255, 255, 255, 255});
  const auto [cx, cy] = centroid(rotate(img, -10.0));
  EXPECT_NEAR(cx, 30.5 + 19.0 * std::cos(0.17453292519943295) - 0.5, 0.3);
  EXPECT_NEAR(cy, 30.0 + 19.0 * std::sin(0.17453292519943295), 0.3);
  const auto [ux, uy] = centroid(rotate(img, 10.0));
  EXPECT_NEAR(uy, 30.0 - 19.0 * std::sin(0.17453292519943295), 0.3);
  (void)ux;
}

TEST(Rotate, UncoveredCornersAreTransparentAndTheCentreKeepsItsColour) {
  const RgbaImage img(40, 20, {147, 197, 239, 255});
  const RgbaImage out = rotate(img, -3.5871780859598448);
  EXPECT_EQ(out.at(0, 0).a, 0);            // top-left corner swings in from outside
  EXPECT_EQ(out.at(39, 19).a, 0);          // and the bottom-right
  EXPECT_EQ(out.at(20, 10), (Rgba{147, 197, 239, 255}));
}

TEST(Rotate, SoftEdgesKeepTheirColourInsteadOfDarkening) {
  RgbaImage img(30, 30);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) img.set(x, y, {147, 197, 239, 255});
  const RgbaImage out = rotate(img, -7.0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const Rgba p = out.at(x, y);
      if (p.a < 8) continue;  // too faint for its colour to be measured after rounding
      EXPECT_NEAR(p.r, 147, 12) << x << "," << y;
      EXPECT_NEAR(p.b, 239, 12) << x << "," << y;
    }
}

}  // namespace
}  // namespace quorvel
