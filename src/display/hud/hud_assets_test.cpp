/*
 * Pins down how luminance becomes a coverage mask and how an asset set sizes, measures and draws
 * the HUD's glyphs and icons. The percentile and stretch tests work on tiny hand-made images,
 * whose results can be followed on paper. The asset tests build sets from in-memory folders at
 * several scales, then compare mask sizes, run widths and drawn pixels with worked figures. The
 * last ones separate files that are absent, which a set tolerates as long as some glyph exists,
 * from files that cannot be decoded.
 */
#include "display/hud/hud_assets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/png.h"
#include "support/hud_test_fixtures.h"

namespace quorvel {
namespace {

using test_support::stand_in_folder;

GreyImage values(std::vector<std::uint8_t> v) {
  GreyImage g(static_cast<int>(v.size()), 1);
  // The width was read from v before the move, so the new buffer still holds width x height bytes.
  g.pixels = std::move(v);
  return g;
}

TEST(Percentile, IndexesTheSortedValuesWithHalvesToEven) {
  // Stored in descending order so that sorting matters: the sorted value at index i is i, which
  // makes each expected number the index itself.
  const GreyImage eleven = values({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  static const struct {
    double p;
    int expected;
  } cases[] = {{0, 0}, {25, 2} /* 2.5 -> 2 */, {35, 4} /* 3.5 -> 4 */, {99, 10}, {100, 10}, {20, 2}};
  for (const auto& c : cases) EXPECT_EQ(percentile(eleven, c.p), c.expected) << c.p;
  // An image without pixels has no index to clamp to, so the answer is a plain 0.
  EXPECT_EQ(percentile(GreyImage{}, 50), 0);
}

TEST(AlphaFromLuminance, StretchesBetweenThe20thAnd99thPercentiles) {
  std::vector<std::uint8_t> ramp(100);
  // Each value equals its sorted index, so the 20th percentile is index round(0.2 x 99 = 19.8) =
  // 20.
  for (int i = 0; i < 100; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // lo = 20, hi = 98 (index round(98.01)), k = 255 / 78.
  const GreyImage a = alpha_from_luminance(values(ramp));
  EXPECT_EQ(a.pixels[0], 0);
  EXPECT_EQ(a.pixels[20], 0);
  EXPECT_EQ(a.pixels[21], 3);    // 3.27
  EXPECT_EQ(a.pixels[59], 127);  // 39 * 3.269 = 127.5
  EXPECT_EQ(a.pixels[98], 255);
  EXPECT_EQ(a.pixels[99], 255);  // above hi: clamped
}

TEST(AlphaFromLuminance, FlatAndNearlyFlatImages) {
  // One flat grey: fully transparent.
  for (std::uint8_t v : alpha_from_luminance(GreyImage(21, 30, 128)).pixels) ASSERT_EQ(v, 0);
  for (std::uint8_t v : alpha_from_luminance(GreyImage(4, 4, 0)).pixels) ASSERT_EQ(v, 0);
  // One bright pixel among 199 grey ones: both percentiles are the grey, so min and max take over.
  std::vector<std::uint8_t> px(200, 128);
  // The 99th percentile of 200 values is index round(197.01) = 197, still grey, since the bright
  // pixel sorts to index 199. Stretching from 128 to 255 instead keeps it visible.
  px[50] = 255;
  const GreyImage a = alpha_from_luminance(values(px));
  EXPECT_EQ(a.pixels[50], 255);
  EXPECT_EQ(a.pixels[0], 0);
}

TEST(Assets, ScaleCases) {
  const MemoryAssetFolder folder = stand_in_folder();
  static const struct {
    double scale;
    int digit_w, digit_h, colon_w, icon_h, colon_drop;
    double gap;
  } cases[] = {
      {1.0, 21, 30, 7, 16, 6, 3.0},
      {0.75, 16, 22, 5, 12, 4, 2.25},  // 15.75 -> 16, 22.5 -> 22, 5.25 -> 5, drop 4.5 -> 4
      {0.5, 10, 15, 4, 8, 3, 1.5},     // 10.5 -> 10, 3.5 -> 4
      {0.25, 5, 8, 2, 6, 2, 0.75},     // icons stop at 6 px; 5.25 -> 5, 7.5 -> 8, 1.75 -> 2, drop 1.5 -> 2
      {1.5, 32, 45, 10, 24, 9, 4.5},   // 31.5 -> 32, 10.5 -> 10
  };
  for (const auto& c : cases) {
    const Assets a(folder, c.scale);
    ASSERT_TRUE(a.glyph('0')) << c.scale;
    EXPECT_EQ(a.glyph('0')->width, c.digit_w) << c.scale;
    EXPECT_EQ(a.glyph_h(), c.digit_h) << c.scale;
    EXPECT_EQ(a.glyph(':')->width, c.colon_w) << c.scale;
    ASSERT_TRUE(a.icon("camo")) << c.scale;
    EXPECT_EQ(a.icon("camo")->height, c.icon_h) << c.scale;
    EXPECT_EQ(a.icon_height(), c.icon_h) << c.scale;
    // The width follows the height already clamped, not the scale: at 0.25 the icon is 6 high and
    // 12 wide, where 32 x 0.25 would give 8.
    EXPECT_EQ(a.icon("camo")->width, std::max(1, static_cast<int>(round_to_even(32.0 * c.icon_h / 16))))
        << c.scale;

    // The colon's top lands colon_drop below the digits' top; the run advances by the fractional gap.
    RgbaImage img(200, 80);
    const int left = a.draw_glyphs(img, "0:0", 150.0, 10.0);
    // Each of the three glyphs is followed by a gap, including the leftmost. At 0.75 that is 150 -
    // 32 - 5 - 6.75 = 106.25, returned as 106.
    const double expected_left = 150.0 - 2 * c.digit_w - c.colon_w - 3 * c.gap;
    EXPECT_EQ(left, static_cast<int>(std::trunc(expected_left))) << c.scale;
    const int colon_x = static_cast<int>(std::trunc(150.0 - c.digit_w - c.gap - c.colon_w));
    int colon_top = -1;
    // Only the colon's columns are scanned, so the digits' higher ink cannot be taken for its top;
    // -1 remains if nothing was drawn there.
    for (int y = 0; y < img.height && colon_top < 0; ++y)
      for (int x = colon_x; x < colon_x + c.colon_w; ++x)
        if (img.at(x, y).a) colon_top = y;
    // The stand-in colon's stroke starts on its first row.
    EXPECT_NEAR(colon_top, 10 + c.colon_drop, c.scale == 1.0 ? 0 : 1) << c.scale;
  }
}

TEST(Assets, AtScaleOneTheMasksKeepTheFileSizesExactly) {
  const Assets a(stand_in_folder(), 1.0);
  EXPECT_EQ(*a.glyph('3'), alpha_from_luminance(test_support::stand_in_glyph('3')));
  EXPECT_EQ(a.font().pixel_size(), 28);  // round(30 x 0.92) = 27.6
  EXPECT_TRUE(a.font().is_fallback());   // no Consolas on this machine's path
}

TEST(Assets, GlyphRunsAndWhatTheyCanSpell) {
  const Assets full(stand_in_folder(), 1.0);
  // This set lacks 3, 4 and 5, so one absent digit is enough to make "2:15" and "0:05"
  // unspellable.
  const Assets partial(stand_in_folder("0126789:"), 1.0);
  static const struct {
    const char* text;
    bool full, partial;
    int width;
  } cases[] = {
      {"", false, false, 0},
      {"UP", false, false, 0},
      {"2:15", true, false, 21 + 7 + 21 + 21 + 3 * 3},
      {"0:05", true, false, 21 + 7 + 21 + 21 + 3 * 3},
      {"12", true, true, 45},
      {"2:1x", false, false, 21 + 7 + 21 + 2 * 3},  // x has no glyph: neither width nor gap
  };
  for (const auto& c : cases) {
    EXPECT_EQ(full.has_glyphs(c.text), c.full) << c.text;
    EXPECT_EQ(partial.has_glyphs(c.text), c.partial) << c.text;
    EXPECT_EQ(full.glyph_width(c.text), c.width) << c.text;
  }
  const Assets small(stand_in_folder(), 0.75);
  // The gaps are summed as fractions and rounded once; rounding each 2.25 to 2 first would give
  // 59.
  EXPECT_EQ(small.glyph_width("2:15"), 60);  // 16 + 5 + 16 + 16 + 3 x 2.25 = 59.75
  RgbaImage img(10, 10);
  // With no glyph to draw, no gap is taken off either: right_x is only truncated, 7.9 to 7.
  EXPECT_EQ(full.draw_glyphs(img, "", 7.9, 0), 7);
  for (std::uint8_t v : img.pixels) ASSERT_EQ(v, 0);
}

TEST(Assets, DrawsTintedGlyphsWithReducedAlpha) {
  const Assets a(stand_in_folder(), 1.0);
  RgbaImage img(40, 40);
  // The digit is 21 wide and ends at x = 30, so its left edge is column 9, the base of the
  // positions below.
  a.draw_glyphs(img, "1", 30, 5, HUD_WARN, 120);
  // The stand-in's stroke is full coverage: its pixels take the colour at alpha trunc(255 x 120 / 255).
  EXPECT_EQ(img.at(9 + 3, 5), (Rgba{255, 186, 90, 120}));
  EXPECT_EQ(img.at(9 + 1, 5).a, 0);  // the grey surround is transparent
}

TEST(Assets, MissingAndBrokenFiles) {
  const MemoryAssetFolder empty;
  try {
    Assets a(empty);
    FAIL() << "built without glyphs";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no glyph assets in overlay_assets/glyphs");
  }
  MemoryAssetFolder broken = stand_in_folder("012356789:");
  // A glyph that exists but cannot be decoded fails the whole set, although the other ten are
  // good; simply leaving it out would not.
  broken.add("glyphs/4.png", "not a png");
  EXPECT_THROW(Assets{broken}, std::runtime_error);
  MemoryAssetFolder bad_icon = stand_in_folder(GLYPH_CHARS, {"sniper"});
  bad_icon.add("icons/rockets.png", "\x89PNG broken");
  EXPECT_THROW(Assets{bad_icon}, std::runtime_error);

  const Assets no_icons(stand_in_folder(GLYPH_CHARS, {"sniper"}), 1.0);
  EXPECT_TRUE(no_icons.icon("sniper"));
  EXPECT_FALSE(no_icons.icon("camo"));
  // A scale of zero is refused with a different exception type from the file errors, even though
  // the folder is complete.
  EXPECT_THROW(Assets(stand_in_folder(), 0.0), std::invalid_argument);
}

TEST(Assets, IconsUseLuminanceAndIgnoreTheirAlpha) {
  MemoryAssetFolder folder = stand_in_folder(GLYPH_CHARS, {});
  RgbaImage icon(16, 16, {255, 255, 255, 0});  // white but fully transparent
  folder.add("icons/sniper.png", encode_png(icon));
  const Assets a(folder, 1.0);
  ASSERT_TRUE(a.icon("sniper"));
  // Coverage here is the luminance itself: the percentile stretch would turn a flat image to 0,
  // and so would using the icon's alpha.
  EXPECT_EQ(a.icon("sniper")->at(8, 8), 255);
}

}  // namespace
}  // namespace quorvel
