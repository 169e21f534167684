/*
 * Checks the pixel arithmetic of image.h and, at the end, the in-place unpremultiply of
 * pixel_ops.h. Small tables pin the rounding rules and single-pixel luminance() first, because the
 * row tests then take luminance() as their reference. The row functions run through each level
 * that simd_levels() lists, so a vector path has to match the plain integer result bit for bit.
 * Crop and channel tests work on tiny images whose expected bytes can be read off by hand.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include <random>

#include <cfenv>
#include <vector>

namespace quorvel {
namespace {

// The ties are exact in binary, so they reach the tie rule instead of landing beside it.
// round_to_even() uses std::nearbyint, which follows the current rounding mode, so these results
// need the mode to be to-nearest.
TEST(RoundToEven, HalvesGoToTheEvenNeighbour) {
  static const struct {
    double value;
    long long expected;
  } cases[] = {{10.5, 10}, {11.5, 12},   {4.5, 4},  {19.5, 20}, {34.5, 34}, {-0.5, 0},
               {-1.5, -2}, {814.5, 814}, {2.49, 2}, {2.51, 3},  {0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(round_to_even(c.value), c.expected) << c.value;
}

// Ties come from the product: 21 x 0.5 = 10.5 goes down to 10, 23 x 0.5 = 11.5 goes up to 12. 3 x
// 0.1 rounds to 0 and is lifted to 1.
TEST(ScaledSize, RoundsHalvesToEvenAndNeverGoesBelowOne) {
  static const struct {
    int size;
    double scale;
    int expected;
  } cases[] = {{21, 1.0, 21}, {21, 0.5, 10}, {23, 0.5, 12}, {16, 0.75, 12}, {7, 0.75, 5},
               {17, 1.5, 26}, {3, 0.1, 1},   {1, 0.01, 1},  {46, 0.75, 34}};
  for (const auto& c : cases) {
    EXPECT_EQ(scaled_size(c.size, c.scale), c.expected) << c.size << " x " << c.scale;
  }
}

// The index i counts pixels, not bytes.
std::uint8_t grey_of(const std::vector<std::uint8_t>& rgba, std::size_t i) {
  return luminance(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
}

TEST(Luminance, UsesTheItu601WeightsRounded) {
  // The unrounded grey stands beside most rows. (5, 0, 0) is the near miss: 1495 thousandths lie
  // just under the half, so it must give 1 and not 2.
  static const struct {
    Rgb in;
    int expected;
  } cases[] = {
      {{0, 0, 0}, 0},         {{255, 255, 255}, 255}, {{255, 0, 0}, 76},  // 76.245
      {{0, 255, 0}, 150},                                                 // 149.685
      {{0, 0, 255}, 29},                                                  // 29.07
      {{147, 197, 239}, 187},  // 43.953 + 115.639 + 27.246 = 186.838
      {{1, 0, 1}, 0},          // 0.413
      {{0, 1, 1}, 1},          // 0.701
      {{5, 0, 0}, 1},          // 1.495
      {{2, 0, 3}, 1},          // 0.940
  };
  for (const auto& c : cases) {
    EXPECT_EQ(luminance(c.in.r, c.in.g, c.in.b), c.expected)
        << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b);
  }
}

TEST(Luminance, ExactHalvesGoToEven) {
  // Search part of the byte cube for sums that land exactly on a half (such as (0, 0, 250): 28.5).
  int halves = 0;
  for (int r = 0; r < 256; r += 5) {
    for (int b = 0; b < 256; ++b) {
      const int sum = 299 * r + 114 * b;
      // Both directions occur: (0, 0, 250) sums to 28500 and stays at the even 28, while (10, 0,
      // 215) sums to 27500 and moves up from the odd 27 to 28.
      if (sum % 1000 != 500) continue;
      ++halves;
      const int lower = sum / 1000;
      const int expected = lower % 2 == 0 ? lower : lower + 1;
      EXPECT_EQ(luminance(static_cast<std::uint8_t>(r), 0, static_cast<std::uint8_t>(b)), expected)
          << r << ",0," << b;
    }
  }
  // Without this the test would pass even if the search met no tie at all.
  EXPECT_GT(halves, 0);
}

TEST(Luminance, RowsAgreeWithSinglePixelsOverTheWholeByteCube) {
  // Every path this processor runs. Rows of every length from 0 to 71 starting anywhere (the widest
  // path, the narrower ones and the scalar tail), then every (r, g, b) once: each row holds all 256 blues
  // for one red and green, alpha varying.
  for (const SimdLevel level : simd_levels()) {
    SCOPED_TRACE(simd_name(level));
    std::vector<std::uint8_t> rgba(256 * 4), grey(256);
    for (int r = 0; r < 256; ++r) {
      for (int g = 0; g < 256; ++g) {
        for (int b = 0; b < 256; ++b) {
          // Alpha changes from pixel to pixel so that a path letting it into the sum would give a
          // wrong grey.
          rgba[4 * b] = static_cast<std::uint8_t>(r), rgba[4 * b + 1] = static_cast<std::uint8_t>(g);
          rgba[4 * b + 2] = static_cast<std::uint8_t>(b), rgba[4 * b + 3] = static_cast<std::uint8_t>(r ^ b);
        }
        // One red and green pair is enough for the lengths and starts. Its greys are at least 118,
        // so the filler 77 can't pass for a result, and the last pixel read, 7 + 70, stays inside
        // the row of 256.
        if (r == 200 && g == 100) {
          for (std::size_t start = 0; start < 8; ++start)
            for (std::size_t n = 0; n < 72; ++n) {
              // One byte more than asked for: it must still hold 77 afterwards, which catches a
              // last vector step that runs past the end.
              std::vector<std::uint8_t> part(n + 1, 77);
              luminance_row(level, rgba.data() + 4 * start, part.data(), n);
              for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(part[i], grey_of(rgba, start + i)) << start << "+" << i;
              ASSERT_EQ(part[n], 77) << "wrote past " << n;
            }
        }
        // 256 is a whole number of 16- and 32-pixel steps, so this call has no tail; the short
        // rows above cover tails.
        luminance_row(level, rgba.data(), grey.data(), 256);
        for (int b = 0; b < 256; ++b) {
          ASSERT_EQ(grey[static_cast<std::size_t>(b)],
                    luminance(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(b)))
              << r << "," << g << "," << b;
        }
      }
    }
  }
}

TEST(WeightedLight, EveryPathGivesTheScalarSumAndTheLightIsTheGreyWithinItsError) {
  // Rows long enough for the 32-bit sums to be carried over many times, and short ones for the tails.
  std::mt19937 random(22);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{15},
                              std::size_t{17}, std::size_t{33}, std::size_t{1280}, std::size_t{7681}}) {
    std::vector<std::uint8_t> rgba(4 * n);
    std::vector<std::int16_t> weights(n);
    // Over a third of the bytes are 255, which pushes many pixels towards the largest light, 128 x
    // 255 = 32640, where the 16-bit packing has least room.
    for (std::uint8_t& v : rgba) v = static_cast<std::uint8_t>(random() % 3 == 0 ? 255 : random() % 256);
    for (std::int16_t& v : weights) v = static_cast<std::int16_t>(random() % (LIGHT_WEIGHT_MAX + 1));
    // A run of full weights loads the 32-bit lanes heavily; the length check keeps the fill inside
    // the short rows.
    if (n > 100)
      std::fill(weights.begin(), weights.begin() + 100, static_cast<std::int16_t>(LIGHT_WEIGHT_MAX));
    const std::int64_t scalar = weighted_light_row(SimdLevel::scalar, rgba.data(), weights.data(), n);
    for (const SimdLevel level : simd_levels())
      EXPECT_EQ(weighted_light_row(level, rgba.data(), weights.data(), n), scalar)
          << simd_name(level) << " " << n;
  }
  // Each pixel's light over 128 against the unrounded grey, over the whole byte cube.
  double worst = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        // The worst case is pure blue at 255, or red and green both at 255 without blue: 255 x (15
        // / 128 - 0.114) is about 0.8128.
        const double light = (38 * r + 75 * g + 15 * b) / 128.0;
        worst = std::max(worst, std::abs(light - (299 * r + 587 * g + 114 * b) / 1000.0));
      }
  EXPECT_LE(worst, LIGHT_ERROR);
  EXPECT_GT(worst, LIGHT_ERROR - 0.01) << "the bound is tight";
}

TEST(Simd, TheLevelInUseIsTheWidestListed) {
  const std::vector<SimdLevel> levels = simd_levels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), SimdLevel::scalar);
  // Since the level in use is in the list, tests that loop over simd_levels() also cover the path
  // that the calls without a level take.
  EXPECT_EQ(levels.back(), simd_level());
}

TEST(Luminance, RowsIgnoreTheCallersRoundingMode) {
  // Halves, near-halves and the ends of the range, in a row long enough for the wide path.
  const Rgb pixels[] = {{0, 0, 250}, {0, 0, 0},       {255, 255, 255}, {5, 0, 0},     {2, 0, 3},
                        {1, 0, 1},   {147, 197, 239}, {255, 0, 0},     {0, 255, 0},   {0, 0, 255},
                        {10, 0, 20}, {30, 0, 25},     {100, 50, 250},  {201, 7, 133}, {15, 0, 75},
                        {0, 1, 1},   {55, 0, 5},      {3, 200, 97}};
  constexpr std::size_t N = sizeof(pixels) / sizeof(pixels[0]);
  std::vector<std::uint8_t> rgba;
  for (const Rgb& p : pixels) rgba.insert(rgba.end(), {p.r, p.g, p.b, 255});
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    std::vector<std::uint8_t> grey(N);
    luminance_row(rgba.data(), grey.data(), N);
    const int after = std::fegetround();
    // To-nearest comes back before any check, so neither the expectations nor later tests run
    // under a changed mode; the mode is read first because this call overwrites it.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(after, mode) << "the caller's mode is given back";
    for (std::size_t i = 0; i < N; ++i)
      EXPECT_EQ(grey[i], luminance(pixels[i].r, pixels[i].g, pixels[i].b))
          << "mode " << mode << ", pixel " << i;
  }
}

TEST(ToGrey, IgnoresAlphaAndKeepsTheShape) {
  RgbaImage rgba(2, 1);
  // White with alpha 0 must still give 255: colours are straight, not scaled by alpha.
  rgba.set(0, 0, {255, 255, 255, 0});
  rgba.set(1, 0, {255, 0, 0, 255});
  const GreyImage grey = to_grey(rgba);
  ASSERT_EQ(grey.width, 2);
  ASSERT_EQ(grey.height, 1);
  EXPECT_EQ(grey.at(0, 0), 255);
  EXPECT_EQ(grey.at(1, 0), 76);
  const RgbaImage back = to_rgba(grey);
  EXPECT_EQ(back.at(1, 0), (Rgba{76, 76, 76, 255}));
}

TEST(Crop, CopiesTheBoxAndFillsOutsideWithZero) {
  GreyImage g(4, 3);
  // The + 1 keeps each source pixel above 0, so a 0 in a crop can only be fill.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) g.at(x, y) = static_cast<std::uint8_t>(10 * y + x + 1);
  const GreyImage inner = crop(g, 1, 1, 3, 3);
  ASSERT_EQ(inner.width, 2);
  ASSERT_EQ(inner.height, 2);
  EXPECT_EQ(inner.pixels, (std::vector<std::uint8_t>{12, 13, 22, 23}));

  const GreyImage hanging = crop(g, -1, 2, 2, 4);  // one column left of the image, one row below it
  ASSERT_EQ(hanging.width, 3);
  ASSERT_EQ(hanging.height, 2);
  EXPECT_EQ(hanging.pixels, (std::vector<std::uint8_t>{0, 21, 22, 0, 0, 0}));

  // A box wholly outside keeps its 4 x 2 size and is all zeros, unlike the zero-width box below,
  // which gives an empty image.
  EXPECT_TRUE(crop(g, 5, 0, 9, 2).pixels == std::vector<std::uint8_t>(8, 0));
  EXPECT_TRUE(crop(g, 2, 0, 2, 3).empty());

  RgbaImage rgba(2, 2, {1, 2, 3, 4});
  const RgbaImage rc = crop(rgba, 1, 1, 3, 2);
  EXPECT_EQ(rc.at(0, 0), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(rc.at(1, 0), Rgba{});
}

TEST(Channel, ReadsAndReplacesOneChannel) {
  RgbaImage img(2, 1, {10, 20, 30, 40});
  GreyImage alpha = channel(img, 3);
  EXPECT_EQ(alpha.pixels, (std::vector<std::uint8_t>{40, 40}));
  alpha.at(1, 0) = 99;
  set_channel(img, 3, alpha);
  EXPECT_EQ(img.at(1, 0), (Rgba{10, 20, 30, 99}));
  // A mask of another size is refused before any pixel is written.
  EXPECT_THROW(set_channel(img, 3, GreyImage(3, 1)), std::invalid_argument);
  EXPECT_THROW(channel(img, 4), std::out_of_range);
}

}  // namespace
}  // namespace quorvel

#include "image/pixel_ops.h"

namespace quorvel {
namespace {

TEST(PixelOps, UnpremultiplyRoundsExactlyForEveryAlphaAndColour) {
  std::vector<std::uint8_t> px;
  // Colours stop at alpha, as premultiplied ones do. Only red carries a value.
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c <= a; ++c)
      px.insert(px.end(), {static_cast<std::uint8_t>(c), 0, 0, static_cast<std::uint8_t>(a)});
  unpremultiply_in_place(px);
  std::size_t i = 0;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c <= a; ++c, i += 4) {
      // Nearest integer with halves up: colour 1 at alpha 2 is 127.5 and gives (255 + 1) / 2 =
      // 128. Alpha 0 is taken apart to avoid dividing by zero. The loops must run in the order of
      // the fill, since i simply moves on by one pixel.
      const int expected = a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a);
      ASSERT_EQ(px[i], expected) << "colour " << c << " alpha " << a;
    }
}

}  // namespace
}  // namespace quorvel
