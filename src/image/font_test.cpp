#include "image/font.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorvel {

extern const unsigned char FALLBACK_FONT[];
extern const std::size_t FALLBACK_FONT_SIZE;

namespace {

TEST(DecodeUtf8, ReadsMultiByteCharactersAndReplacesBrokenOnes) {
  EXPECT_EQ(decode_utf8("HILL \xE2\x86\x92 OPEN"), U"HILL \u2192 OPEN");
  EXPECT_EQ(decode_utf8("\xE2\x80\xA2"), U"\u2022");
  EXPECT_EQ(decode_utf8("a\xE2\x86"), U"a\uFFFD\uFFFD");
  EXPECT_EQ(decode_utf8("\xFF"
                        "b"),
            U"\uFFFDb");
  EXPECT_EQ(decode_utf8(""), U"");
}

TEST(Font, FallbackLoadsAndMeasuresInk) {
  const auto font = Font::fallback(22);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->is_fallback());
  EXPECT_EQ(font->pixel_size(), 22);
  const InkExtent up = font->ink_extent("UP");
  // Two capitals of a monospace font at 22 px: the advance is 0.6 em, the ink a little less.
  EXPECT_GT(up.width, 18);
  EXPECT_LT(up.width, 27);
  // Capitals start below the ascender line by the gap between ascender and cap height.
  EXPECT_GT(up.top, 0);
  EXPECT_LT(up.top, 8);
  EXPECT_EQ(font->ink_extent(""), InkExtent{});
  EXPECT_EQ(font->ink_extent("   "), InkExtent{});
  // Wider texts measure wider; a lower-case "x" starts lower than a capital.
  EXPECT_GT(font->ink_extent("GUARDIAN").width, font->ink_extent("PIT").width);
  EXPECT_GT(font->ink_extent("x").top, font->ink_extent("X").top);
  EXPECT_GT(font->ink_extent("\xE2\x80\xA2").width, 0);  // the bullet has a glyph
}

TEST(Font, DrawingPutsTheInkWhereInkExtentSays) {
  const auto font = Font::fallback(20);
  ASSERT_TRUE(font);
  const std::string label = "HILL \xE2\x86\x92 OPEN";
  const InkExtent size = font->ink_extent(label);
  RgbaImage img(200, 40);
  const int right = 180, top = 10;
  font->draw_text(img, right - size.width, top - size.top, label, {147, 197, 239, 255});
  int min_x = 1000, max_x = -1, min_y = 1000;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.at(x, y).a) min_x = std::min(min_x, x), max_x = std::max(max_x, x), min_y = std::min(min_y, y);
  const auto run = font->run(label);
  EXPECT_EQ(min_y, top);
  EXPECT_EQ(max_x + 1, right + run->left);
  EXPECT_EQ(max_x + 1 - min_x, size.width);
  EXPECT_EQ(img.at(max_x, top + 3).r == 147 || img.at(max_x, top + 3).a == 0, true);
}

TEST(Font, UnreadableFilesGiveNothing) {
  test_support::TempDir dir;
  EXPECT_FALSE(Font::load(dir / "consolab.ttf", 20));
  test_support::TempDir::write(dir / "junk.ttf", std::string(4000, '\x07'));
  EXPECT_FALSE(Font::load(dir / "junk.ttf", 20));
  EXPECT_FALSE(Font::from_bytes("", 20));
  // A table directory that claims tables beyond the end of the file.
  std::string lying("\x00\x01\x00\x00\x00\x02\x00\x20\x00\x01\x00\x00", 12);
  lying += std::string(32, '\x7f');
  EXPECT_FALSE(Font::from_bytes(lying, 20));
}

TEST(Font, FontFilesLoadLikeTheBuiltInOne) {
  test_support::TempDir dir;
  test_support::TempDir::write(dir / "font.ttf",
                               std::string(reinterpret_cast<const char*>(FALLBACK_FONT), FALLBACK_FONT_SIZE));
  const auto from_file = Font::load(dir / "font.ttf", 18);
  ASSERT_TRUE(from_file);
  EXPECT_FALSE(from_file->is_fallback());
  EXPECT_EQ(from_file->ink_extent("CONSTRUCT"), Font::fallback(18)->ink_extent("CONSTRUCT"));
  const auto a = from_file->run("2:15");
  EXPECT_EQ(a, from_file->run("2:15"));  // cached: the same run comes back
}

}  // namespace
}  // namespace quorvel
