#include "image/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "image/resample.h"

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
  EXPECT_EQ(out.at(0, 0).a, 0);    // top-left corner swings in from outside
  EXPECT_EQ(out.at(39, 19).a, 0);  // and the bottom-right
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

// The turn written out plainly in floating point: each output centre taken back to the source, 4 x 4
// premultiplied cubic window with the edges repeated, then back to straight alpha.
RgbaImage reference_rotate(const RgbaImage& img, double degrees) {
  const int w = img.width, h = img.height;
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  RgbaImage out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double ox = x + 0.5 - w / 2.0, oy = y + 0.5 - h / 2.0;
      const double xin = c * ox - s * oy + w / 2.0, yin = s * ox + c * oy + h / 2.0;
      if (xin < 0 || xin >= w || yin < 0 || yin >= h) continue;
      const double fx = xin - 0.5, fy = yin - 0.5;
      const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
      double v[4] = {};
      for (int j = -1; j <= 2; ++j)
        for (int i = -1; i <= 2; ++i) {
          const double k =
              filter_weight(Filter::bicubic, fx - ix - i) * filter_weight(Filter::bicubic, fy - iy - j);
          const Rgba p = img.at(std::clamp(ix + i, 0, w - 1), std::clamp(iy + j, 0, h - 1));
          v[0] += k * p.r * p.a / 255.0, v[1] += k * p.g * p.a / 255.0, v[2] += k * p.b * p.a / 255.0,
              v[3] += k * p.a;
        }
      // Overshooting alpha takes the colour down with it, so the hue survives the clamp.
      if (v[3] > 255.0) {
        for (int b = 0; b < 3; ++b) v[b] *= 255.0 / v[3];
      }
      const double alpha = std::clamp(v[3], 0.0, 255.0);
      if (alpha < 0.5) continue;
      auto colour = [&](double pm) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(pm / alpha * 255.0, 0.0, 255.0)));
      };
      out.set(x, y,
              {colour(std::min(v[0], alpha)), colour(std::min(v[1], alpha)), colour(std::min(v[2], alpha)),
               static_cast<std::uint8_t>(std::lround(alpha))});
    }
  return out;
}

TEST(Rotate, MatchesThePlainBicubicTurnOnSparseAndFullPictures) {
  // A mostly empty HUD-like layer (strokes, a soft shadow, ink on the borders) and a full noisy picture.
  std::mt19937 rng(11);
  RgbaImage sparse(90, 70);
  for (int y = 20; y < 26; ++y)
    for (int x = 15; x < 70; ++x)
      sparse.set(x, y, {147, 197, 239, static_cast<std::uint8_t>(200 + rng() % 56)});
  for (int y = 30; y < 50; ++y)
    for (int x = 30; x < 40; ++x) sparse.set(x, y, {0, 0, 0, static_cast<std::uint8_t>(rng() % 120)});
  for (int y = 0; y < 70; ++y) sparse.set(0, y, {255, 180, 60, 255});
  for (int x = 0; x < 90; ++x) sparse.set(x, 69, {255, 180, 60, 128});
  RgbaImage full(41, 33);
  for (auto& b : full.pixels) b = static_cast<std::uint8_t>(rng());
  // Turns whose output rows walk the source with a column or row step of nought, or backwards.
  for (double degrees : {-3.5871780859598448, 10.0, 90.0, 180.0, -135.0}) {
    for (const RgbaImage* img : {&sparse, &full}) {
      const RgbaImage got = rotate(*img, degrees);
      const RgbaImage want = reference_rotate(*img, degrees);
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const Rgba g = got.at(x, y), r = want.at(x, y);
          ASSERT_NEAR(g.a, r.a, 2) << degrees << " at " << x << "," << y;
          if (r.a < 48) continue;  // faint pixels carry too little colour to compare
          ASSERT_NEAR(g.r, r.r, 6) << degrees << " at " << x << "," << y;
          ASSERT_NEAR(g.g, r.g, 6) << degrees << " at " << x << "," << y;
          ASSERT_NEAR(g.b, r.b, 6) << degrees << " at " << x << "," << y;
        }
    }
  }
}

// A turn worked out from nothing: a new thread keeps no earlier turn.
RgbaImage fresh_turn(const RgbaImage& image, double degrees) {
  RgbaImage out;
  std::thread([&] { out = rotate(image, degrees); }).join();
  return out;
}

TEST(Rotate, ATurnAfterEarlierTurnsEqualsATurnFromNothing) {
  // Pictures of the same size change a little from one turn to the next, as the HUD's column does; two
  // other sizes come between them, so kept turns are both reused and evicted.
  std::mt19937 rng(5);
  RgbaImage picture(120, 90);
  RgbaImage other(64, 40), third(30, 30);
  auto scribble = [&](RgbaImage& img, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        img.set(x, y,
                {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                 static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng() % 3 ? rng() : 0)});
  };
  scribble(picture, 10, 10, 100, 30);
  const double degrees = -3.5871780859598448;
  for (int step = 0; step < 40; ++step) {
    switch (step % 8) {
      case 0:
        scribble(picture, 40, 15, 60, 25);
        break;  // a value's digits change
      case 1:
        break;  // nothing changes
      case 2:
        scribble(picture, 0, 0, 3, 90);
        break;  // ink along the left border
      case 3:
        scribble(picture, 117, 87, 120, 90);
        break;  // the bottom-right corner
      case 4:
        for (int x = 0; x < 120; ++x) picture.set(x, 20, {});
        break;  // a row emptied
      case 5:
        scribble(picture, 0, 0, 120, 90);
        break;  // everything
      case 6:
        picture = RgbaImage(120, 90);
        break;  // nothing inked
      case 7:
        scribble(picture, 70, 60, 71, 61);
        break;  // one pixel
    }
    if (step % 3 == 0) scribble(other, 0, 0, 64, 40);
    if (step % 5 == 0) (void)rotate(third, degrees);
    const RgbaImage got = rotate(picture, degrees);
    ASSERT_EQ(got.pixels, fresh_turn(picture, degrees).pixels) << "step " << step;
    ASSERT_EQ(rotate(other, degrees).pixels, fresh_turn(other, degrees).pixels) << "step " << step;
  }
}

}  // namespace
}  // namespace quorvel
