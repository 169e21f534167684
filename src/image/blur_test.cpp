#include "image/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace quorvel {
namespace {

long total(const GreyImage& g) {
  return std::accumulate(g.pixels.begin(), g.pixels.end(), 0L);
}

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

// The blur written out plainly in floating point: the sampled kernel normalised to one, edge pixels
// repeated, rows then columns.
std::vector<double> reference_blur(const std::vector<double>& in, int w, int h, int ch, double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<double> k;
  for (int i = -radius; i <= radius; ++i) k.push_back(std::exp(-(i * i) / (2.0 * sigma * sigma)));
  const double norm = std::accumulate(k.begin(), k.end(), 0.0);
  auto at = [&](const std::vector<double>& v, int x, int y, int c) {
    return v[(static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * static_cast<std::size_t>(w) +
              static_cast<std::size_t>(std::clamp(x, 0, w - 1))) *
                 static_cast<std::size_t>(ch) +
             static_cast<std::size_t>(c)];
  };
  std::vector<double> rows(in.size()), out(in.size());
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<double>& src = pass == 0 ? in : rows;
    std::vector<double>& dst = pass == 0 ? rows : out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < ch; ++c) {
          double sum = 0;
          for (int t = -radius; t <= radius; ++t) {
            sum += k[static_cast<std::size_t>(t + radius)] *
                   (pass == 0 ? at(src, x + t, y, c) : at(src, x, y + t, c));
          }
          dst[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
                  static_cast<std::size_t>(ch) +
              static_cast<std::size_t>(c)] = sum / norm;
        }
  }
  return out;
}

TEST(GaussianBlur, SparseInkAnywhereMatchesThePlainBlur) {
  // Mostly empty layers with ink touching each border, in the middle and in single pixels: the work is
  // limited to the inked runs, which must not cut anything the kernel reaches.
  std::mt19937 rng(7);
  for (double sigma : {1.0, 2.5, 3.75, 7.5}) {
    const int w = 57, h = 43;
    GreyImage g(w, h);
    auto stroke = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) g.at(x, y) = static_cast<std::uint8_t>(128 + rng() % 128);
    };
    stroke(0, 5, 3, 9);            // left border
    stroke(w - 2, 30, w - 1, 31);  // right border
    stroke(20, 0, 24, 1);          // top border
    stroke(40, h - 1, 44, h - 1);  // bottom border
    stroke(25, 20, 33, 22);        // middle
    g.at(10, 35) = 255;            // a lone pixel
    const std::vector<double> ref =
        reference_blur(std::vector<double>(g.pixels.begin(), g.pixels.end()), w, h, 1, sigma);
    const GreyImage out = gaussian_blur(g, sigma);
    for (std::size_t i = 0; i < ref.size(); ++i) {
      // Eight-bit weights: wide kernels gather a little more rounding.
      ASSERT_NEAR(out.pixels[i], ref[i], sigma > 4 ? 3.0 : 2.0)
          << "sigma " << sigma << " pixel " << i % w << "," << i / w;
    }
    for (const SimdLevel level : simd_levels())
      ASSERT_EQ(gaussian_blur(g, sigma, level), out) << "sigma " << sigma << " " << simd_name(level);
  }
}

TEST(GaussianPasses, StretchesOfRowsGiveTheBlursValues) {
  // A sparse noisy picture with bright pixels on its borders; each pass is worked over three stretches
  // of every row, cut in two places that move from row to row (a stretch may be empty), on every level:
  // the passes' picture is the blur's.
  std::mt19937 rng(3);
  const int w = 41, h = 29;
  GreyImage g(w, h);
  for (auto& v : g.pixels) v = static_cast<std::uint8_t>(rng() % 3 ? 0 : rng());
  g.at(0, 0) = g.at(w - 1, 14) = g.at(7, h - 1) = 255;
  for (double sigma : {0.0, 0.8, 2.5, 7.5}) {
    const GreyImage want = gaussian_blur(g, sigma);
    for (const SimdLevel level : simd_levels()) {
      GaussianPasses passes(sigma, level);
      std::vector<std::uint8_t> along(g.pixels.size()), out(g.pixels.size());
      auto in_stretches = [&](auto pass) {
        const int a = static_cast<int>(rng() % static_cast<unsigned>(w + 1));
        const int b = static_cast<int>(rng() % static_cast<unsigned>(w + 1));
        pass(0, std::min(a, b));
        pass(std::min(a, b), std::max(a, b));
        pass(std::max(a, b), w);
      };
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = along.data() + static_cast<std::size_t>(y) * w;
        in_stretches([&](int from, int to) { passes.along_row(g.row(y), w, row, from, to); });
      }
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * w;
        in_stretches([&](int from, int to) { passes.down_columns(along.data(), w, h, y, row, from, to); });
      }
      ASSERT_EQ(out, want.pixels) << "sigma " << sigma << " " << simd_name(level);
    }
  }
}

}  // namespace
}  // namespace quorvel
