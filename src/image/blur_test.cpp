#include "image/blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace quorvel {
namespace {

long total(const GreyImage& g) { return std::accumulate(g.pixels.begin(), g.pixels.end(), 0L); }

TEST(GaussianBlur, FlatStaysFlatAndZeroSigmaIsIdentity) {
  const GreyImage flat(9, 7, 200);
  EXPECT_EQ(gaussian_blur(flat, 2.5), flat);
  GreyImage dot(9, 9);
  dot.at(4, 4) = 255;
  EXPECT_EQ(gaussian_blur(dot, 0), dot);
  EXPECT_EQ(gaussian_blur(dot, -1), dot);
}

TEST(GaussianBlur, SpreadsAPointSymmetricallyWithTheGivenSigma) {
  static const double sigmas[] = {1.0, 2.5, 3.75};
  for (double sigma : sigmas) {
    GreyImage g(41, 41);
    g.at(20, 20) = 255;
    // Blur a bright square instead of one point so the 8-bit result keeps enough signal to measure.
    for (int y = 18; y <= 22; ++y)
      for (int x = 18; x <= 22; ++x) g.at(x, y) = 255;
    const GreyImage out = gaussian_blur(g, sigma);
    // Mass is kept (up to rounding of each pixel).
    EXPECT_NEAR(static_cast<double>(total(out)), 25 * 255.0, 41 * 41 * 0.5) << sigma;
    for (int d = 1; d < 15; ++d) {
      EXPECT_EQ(out.at(20 - d, 20), out.at(20 + d, 20)) << sigma << " d=" << d;
      EXPECT_EQ(out.at(20, 20 - d), out.at(20, 20 + d)) << sigma << " d=" << d;
      // Rows and columns are rounded in turn, so the two axes may differ by one.
      EXPECT_NEAR(out.at(20, 20 + d), out.at(20 + d, 20), 1) << sigma << " d=" << d;
      EXPECT_GE(out.at(20 + d - 1, 20), out.at(20 + d, 20)) << sigma << " d=" << d;
    }
    // Variance along a row through the middle: the square's own (2) plus sigma squared.
    double sum = 0, moment = 0;
    for (int x = 0; x < 41; ++x) {
      sum += out.at(x, 20);
      moment += out.at(x, 20) * (x - 20.0) * (x - 20.0);
    }
    EXPECT_NEAR(std::sqrt(moment / sum), std::sqrt(2.0 + sigma * sigma), 0.25) << sigma;
  }
}

TEST(GaussianBlur, RgbaBlursPremultipliedSoTransparentColourDoesNotBleed) {
  RgbaImage img(11, 1, {255, 0, 0, 0});  // transparent red everywhere ...
  img.set(5, 0, {0, 0, 255, 255});       // ... but one opaque blue pixel
  const RgbaImage out = gaussian_blur(img, 1.5);
  for (int x = 0; x < 11; ++x) {
    const Rgba p = out.at(x, 0);
    if (p.a == 0) continue;
    EXPECT_EQ(p.r, 0) << x;
    EXPECT_GE(p.b, 250) << x;
  }
  EXPECT_LT(out.at(5, 0).a, 255);
  EXPECT_GT(out.at(7, 0).a, 0);
}

}  // namespace
}  // namespace quorvel
