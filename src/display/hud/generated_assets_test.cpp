// Checks the asset folder the build draws (tools/assetgen) against the forms the HUD and the clock reader
// rely on. Skipped where the folder is not built alongside (the Windows test binary).

#include <gtest/gtest.h>

#include <cmath>

#include "base/json.h"
#include "display/hud/hud_assets.h"
#include "image/png.h"
#include "timer/catalogue.h"

namespace quorvel {
namespace {

#ifdef QUORVEL_GENERATED_ASSETS
std::unique_ptr<AssetFolder> generated() {
  return AssetFolder::directory(QUORVEL_GENERATED_ASSETS);
}
#else
std::unique_ptr<AssetFolder> generated() {
  return nullptr;
}
#endif

// Normalised correlation of two equal-sized grey images.
double ncc(const GreyImage& a, const GreyImage& b) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) ma += a.pixels[i], mb += b.pixels[i];
  ma /= static_cast<double>(a.pixels.size());
  mb /= static_cast<double>(b.pixels.size());
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double da = a.pixels[i] - ma, db = b.pixels[i] - mb;
    ab += da * db, aa += da * da, bb += db * db;
  }
  return ab / std::sqrt(aa * bb);
}

TEST(GeneratedAssets, GlyphsHaveTheClockForms) {
  const auto folder = generated();
  if (!folder) GTEST_SKIP() << "no generated asset folder in this build";
  std::vector<GreyImage> digits;
  for (char d = '0'; d <= '9'; ++d) {
    const auto bytes = folder->read("glyphs/" + glyph_file_name(d));
    ASSERT_TRUE(bytes) << d;
    const auto grey = decode_grey(*bytes);
    ASSERT_TRUE(grey) << d;
    EXPECT_GE(grey->width, 19) << d;
    EXPECT_LE(grey->width, 23) << d;
    // Bright stroke on an even mid grey: the 20th percentile is the surround, the 99th the stroke.
    EXPECT_NEAR(percentile(*grey, 20), 118, 2) << d;
    EXPECT_GT(percentile(*grey, 99), 220) << d;
    digits.push_back(*grey);
  }
  const auto colon = decode_grey(*folder->read("glyphs/colon.png"));
  ASSERT_TRUE(colon);
  EXPECT_EQ(colon->width, 7);
  EXPECT_EQ(colon->height, 17);
  EXPECT_TRUE(Json::parse(*folder->read("glyphs/meta.json")).is_object());

  // The clock reader tells digits apart by normalised correlation: no two may look alike.
  double worst = -1;
  std::string pair;
  for (std::size_t i = 0; i < digits.size(); ++i)
    for (std::size_t j = i + 1; j < digits.size(); ++j) {
      const double r = ncc(digits[i], digits[j]);
      if (r > worst) worst = r, pair = std::to_string(i) + "/" + std::to_string(j);
    }
  EXPECT_LT(worst, 0.8) << "most alike: " << pair;
}

TEST(GeneratedAssets, BuildAnAssetSetWithEveryIcon) {
  const auto folder = generated();
  if (!folder) GTEST_SKIP() << "no generated asset folder in this build";
  const Assets a(*folder, 1.0);
  EXPECT_TRUE(a.has_glyphs("0123456789:"));
  for (std::string_view key : ICON_KEYS) {
    ASSERT_TRUE(a.icon(key)) << key;
    EXPECT_EQ(a.icon(key)->height, 16) << key;
  }
  const Assets small(*folder, 0.75);
  EXPECT_EQ(small.icon("sniper")->height, 12);
}

}  // namespace
}  // namespace quorvel
