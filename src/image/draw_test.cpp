/*
 * Draws shapes and masks onto tiny layers and compares the result with exact Rgba values or with a
 * text picture of the inked pixels. The value checks pin that ink replaces what was there instead
 * of mixing with it; the pictures pin outline, clipping and corners. The picture checks need a
 * layer that starts transparent and an ink with alpha above zero, since picture() looks at alpha
 * alone.
 */
#include "image/draw.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

// The image as rows of '#' (alpha > 0) and '.', for shape tests.
std::string picture(const RgbaImage& img) {
  std::string out;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) out += img.at(x, y).a ? '#' : '.';
    out += '\n';
  }
  return out;
}

// Translucent, so blending with the background would give other bytes than a plain write.
constexpr Rgba INK{147, 197, 239, 60};

TEST(FillRect, IncludesBothCornersClipsAndWritesInkExactly) {
  RgbaImage img(5, 4, {255, 255, 255, 200});
  fill_rect(img, 1, 1, 3, 2, INK);
  EXPECT_EQ(img.at(1, 1), INK);
  EXPECT_EQ(img.at(3, 2), INK);
  EXPECT_EQ(img.at(0, 0), (Rgba{255, 255, 255, 200}));
  EXPECT_EQ(img.at(4, 2), (Rgba{255, 255, 255, 200}));
  // A fill over a track keeps its own alpha: nothing is blended.
  fill_rect(img, 2, 1, 2, 1, {147, 197, 239, 120});
  EXPECT_EQ(img.at(2, 1), (Rgba{147, 197, 239, 120}));
  RgbaImage small(3, 3);
  // Spans x -5..0 and y -5..10, so clipping leaves column 0 of the three rows.
  fill_rect(small, -5, -5, 0, 10, INK);
  EXPECT_EQ(picture(small), "#..\n#..\n#..\n");
  fill_rect(small, 2, 0, 1, 2, INK);  // reversed: nothing
  EXPECT_EQ(picture(small), "#..\n#..\n#..\n");
}

// Radius 1 fills a whole 3x3 square: the limit r^2 + r is 2, and a corner at 1 + 1 = 2 still fits.
// For radius 2 the limit is 6, so the row at dy = 2 has 6 - 4 = 2 left and a half-width of 1.
TEST(FillCircle, DrawsRoundDiscsOfTheGivenRadius) {
  static const struct {
    int r;
    const char* expected;
  } cases[] = {
      {0, ".....\n.....\n..#..\n.....\n.....\n"},
      {1, ".....\n.###.\n.###.\n.###.\n.....\n"},
      {2, ".###.\n#####\n#####\n#####\n.###.\n"},
  };
  for (const auto& c : cases) {
    RgbaImage img(5, 5);
    fill_circle(img, 2, 2, c.r, INK);
    EXPECT_EQ(picture(img), c.expected) << "radius " << c.r;
  }
  RgbaImage img(9, 9);
  // The limit is 12: dy = 3 leaves 3 (half-width 1), dy = 2 leaves 8 (2), dy = 1 leaves 11 (3).
  fill_circle(img, 4, 4, 3, INK);
  EXPECT_EQ(picture(img),
            ".........\n"
            "...###...\n"
            "..#####..\n"
            ".#######.\n"
            ".#######.\n"
            ".#######.\n"
            "..#####..\n"
            "...###...\n"
            ".........\n");
}

TEST(FillRoundedRect, RoundsTheCornersOnly) {
  RgbaImage img(10, 7);
  // The corner arcs are quarters of the radius-2 disc of fill_circle, centred 2 px in from each corner.
  fill_rounded_rect(img, 1, 1, 8, 5, 2, INK);
  // Only the outermost rows are narrowed: their inset is 2 - 1 = 1, while one row further in the
  // disc is already 2 wide on each side and the inset is 0.
  EXPECT_EQ(picture(img),
            "..........\n"
            "..######..\n"
            ".########.\n"
            ".########.\n"
            ".########.\n"
            "..######..\n"
            "..........\n");
  RgbaImage square(4, 3);
  fill_rounded_rect(square, 0, 0, 3, 2, 0, INK);
  EXPECT_EQ(picture(square), "####\n####\n####\n");
}

TEST(DrawMask, WritesInkColourWithScaledAlphaAndSkipsEmptyCoverage) {
  RgbaImage img(3, 1, {1, 2, 3, 4});
  GreyImage mask(3, 1);
  mask.pixels = {0, 128, 255};
  draw_mask(img, mask, 0, 0, {147, 197, 239, 200});
  EXPECT_EQ(img.at(0, 0), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(img.at(1, 0), (Rgba{147, 197, 239, 100}));  // 200 * 128 / 255 = 100.4
  EXPECT_EQ(img.at(2, 0), (Rgba{147, 197, 239, 200}));
  draw_mask(img, mask, -2, 0, {9, 9, 9, 255});  // only the last mask pixel lands, on x = 0
  EXPECT_EQ(img.at(0, 0), (Rgba{9, 9, 9, 255}));
}

TEST(Tinted, TruncatesMaskTimesAlpha) {
  GreyImage mask(4, 1);
  mask.pixels = {0, 100, 200, 255};
  const RgbaImage full = tinted(mask, {255, 186, 90}, 255);
  EXPECT_EQ(full.at(1, 0), (Rgba{255, 186, 90, 100}));
  const RgbaImage dim = tinted(mask, {255, 186, 90}, 120);
  EXPECT_EQ(dim.at(1, 0).a, 47);  // 100 * 120 / 255 = 47.06
  EXPECT_EQ(dim.at(3, 0).a, 120);
  const RgbaImage icon = tinted(mask, {255, 186, 90}, 0.92 * 120);
  EXPECT_EQ(icon.at(3, 0).a, 110);  // 110.4
  // Rounding to nearest would give 87, so this value tells truncation apart from rounding.
  EXPECT_EQ(icon.at(2, 0).a, 86);   // 200 * 110.4 / 255 = 86.6
}

}  // namespace
}  // namespace quorvel
