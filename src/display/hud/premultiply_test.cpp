/*
 * Checks the premultiplied bytes in three ways: worked single pixels, the corner pixels of a
 * larger image, and a sweep of colours and alphas at each listed SIMD level against plain integer
 * division. The first two go through premultiply(), which uses the default level; the sweep gives
 * premultiply_into() a level and its own buffer.
 */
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
    // One pixel is fewer than the four or eight the vector loops take, so these cases end in the
    // scalar code at every level. For example, 147 under alpha 60 gives (8820 + 127) / 255 = 35.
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

TEST(Premultiply, EveryLevelGivesTheRoundedProductOfEveryColourAndAlpha) {
  // Every colour value under every alpha, in an odd number of pixels so that each path's tail is used.
  RgbaImage img(257, 256);
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 257; ++c) {
      // Column 256 wraps to 0. Since 7 is odd, v * 7 cut to a byte still runs through all 256
      // values, so blue is covered as fully as red and green.
      const auto v = static_cast<std::uint8_t>(c);
      img.set(c, a,
              {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v * 7),
               static_cast<std::uint8_t>(a)});
    }
  for (const SimdLevel level : simd_levels()) {
    std::vector<std::uint8_t> out(img.pixels.size());
    premultiply_into(img, out.data(), level);
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 257; ++c) {
        const Rgba p = img.at(c, a);
        const std::uint8_t* got = out.data() + img.index(c, a);
        // Real division, so the expected value does not lean on the kernels' multiply and shift.
        auto want = [&](int v) { return (v * a + 127) / 255; };
        ASSERT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}),
                  (std::array<int, 4>{want(p.b), want(p.g), want(p.r), a}))
            << simd_name(level) << " colour " << c << " alpha " << a;
      }
  }
}

}  // namespace
}  // namespace quorvel
