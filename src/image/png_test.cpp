/*
 * Checks the PNG helpers by sending small images through encode and decode, in memory and through
 * a temporary folder, and comparing pixels exactly. One-pixel files written straight through stb
 * cover the channel layouts that encode_png does not produce. Damaged input and bad paths must
 * give an empty result or false.
 */
#include "image/png.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A PNG with an arbitrary channel count, written independently of encode_png.
std::string png_of(int w, int h, int channels, const std::vector<std::uint8_t>& pixels) {
  std::string out;
  stbi_write_png_to_func(append, &out, w, h, channels, pixels.data(), w * channels);
  return out;
}

TEST(Png, GreyAndRgbaRoundTrip) {
  GreyImage g(3, 2);
  for (std::size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = static_cast<std::uint8_t>(40 * i);
  EXPECT_EQ(decode_grey(encode_png(g)), g);

  RgbaImage rgba(2, 2);
  rgba.set(0, 0, {255, 0, 0, 255});
  rgba.set(1, 0, {0, 255, 0, 128});
  // Blue under zero alpha must come back intact, so a codec that premultiplied its pixels would
  // fail here.
  rgba.set(0, 1, {0, 0, 255, 0});
  rgba.set(1, 1, {147, 197, 239, 60});
  EXPECT_EQ(decode_rgba(encode_png(rgba)), rgba);
}

TEST(Png, EveryChannelLayoutReducesToGreyAndToRgba) {
  static const struct {
    const char* name;
    int channels;
    std::vector<std::uint8_t> pixel;
    // The red and green cases expect 76 and 150, which are 0.299 and 0.587 of 255 rounded to whole
    // numbers.
    int grey;
    Rgba rgba;
  } cases[] = {
      {"grey", 1, {90}, 90, {90, 90, 90, 255}},
      {"grey+alpha", 2, {90, 7}, 90, {90, 90, 90, 7}},
      {"rgb", 3, {255, 0, 0}, 76, {255, 0, 0, 255}},
      {"rgba (alpha ignored by grey)", 4, {0, 255, 0, 0}, 150, {0, 255, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string bytes = png_of(1, 1, c.channels, c.pixel);
    const auto grey = decode_grey(bytes);
    const auto rgba = decode_rgba(bytes);
    // The optionals are dereferenced below, so a failed decode has to stop the test here.
    ASSERT_TRUE(grey && rgba) << c.name;
    EXPECT_EQ(grey->at(0, 0), c.grey) << c.name;
    EXPECT_EQ(rgba->at(0, 0), c.rgba) << c.name;
  }
}

TEST(Png, GarbageAndEmptyInputDecodeToNothing) {
  EXPECT_FALSE(decode_grey(""));
  EXPECT_FALSE(decode_rgba("not an image at all"));
  std::string truncated = encode_png(GreyImage(8, 8, 100));
  // The cut leaves the PNG signature in place, so the decoder recognises the format and has to
  // fail on the data that follows.
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(decode_grey(truncated));
}

TEST(Png, WritesFilesThatReadBack) {
  test_support::TempDir dir;
  const RgbaImage img(4, 3, {1, 2, 3, 4});
  ASSERT_TRUE(write_png(dir / "a.png", img));
  const auto bytes = read_file_bytes(dir / "a.png");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(decode_rgba(*bytes), img);
  // Opening a file does not create its folder, so this write fails.
  EXPECT_FALSE(write_png(dir / "missing-folder" / "b.png", img));
  EXPECT_FALSE(read_file_bytes(dir / "nothing.png"));
}

}  // namespace
}  // namespace quorvel
