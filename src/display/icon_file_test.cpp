/*
 * Builds small icon files in memory and checks which image pick_icon_image chooses from them. Each
 * image has its own fill letter, so the returned bytes show which entry was picked. One test
 * covers the choice by width, the other malformed files, where a result must also lie inside the
 * input.
 */
#include "display/icon_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

void put16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xff);
  b += static_cast<char>(v >> 8 & 0xff);
}

void put32(std::string& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// One directory entry. With an explicit offset no image data is written, so an entry can point
// anywhere and claim any length.
struct Entry {
  int width;  // 256 is written as 0
  std::uint32_t bytes;
  std::uint32_t offset;  // 0: right after the previous image
};

// An icon file whose image i is `bytes` copies of the letter 'a' + i, at the offsets the entries give.
std::string icon_file(const std::vector<Entry>& entries, std::uint16_t type = 1) {
  std::string b;
  put16(b, 0);
  put16(b, type);
  put16(b, static_cast<std::uint32_t>(entries.size()));
  std::uint32_t at = static_cast<std::uint32_t>(6 + 16 * entries.size());
  std::string images;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    b += static_cast<char>(e.width == 256 ? 0 : e.width);
    b += static_cast<char>(e.width == 256 ? 0 : e.width);
    b.append(6, '\0');  // colours, reserved, planes, bits per pixel
    put32(b, e.bytes);
    // Must come before the append below: images.size() is still the start of this image, counted
    // from the end of the directory.
    put32(b, e.offset ? e.offset : at + static_cast<std::uint32_t>(images.size()));
    if (!e.offset) images.append(e.bytes, static_cast<char>('a' + i));
  }
  return b + images;
}

TEST(IconFile, PicksTheNearestImageAndASmallerOneCountsDouble) {
  // Lengths 40 to 43 differ as well as the letters, so a right offset with a wrong length fails
  // too. At size 40, width 32 scores 2 * 8 = 16 and width 48 scores 8, hence 'c'.
  const std::string ico = icon_file({{16, 40, 0}, {32, 41, 0}, {48, 42, 0}, {256, 43, 0}});
  static const struct {
    int size;
    char image;  // the letter of the chosen image
  } cases[] = {{16, 'a'}, {32, 'b'}, {20, 'a'}, {22, 'b'}, {24, 'b'}, {40, 'c'}, {300, 'd'}, {1, 'a'}};
  for (const auto& c : cases) {
    auto got = pick_icon_image(ico, c.size);
    ASSERT_TRUE(got) << c.size;
    EXPECT_EQ(*got, std::string(static_cast<std::size_t>(40 + (c.image - 'a')), c.image)) << c.size;
  }
}

TEST(IconFile, HostileFilesGiveNothingOrOnlyTheirSoundImages) {
  // 6 + 16 + 40 = 62 bytes, with the image at offset 22. Cutting one byte leaves 39 for an image
  // of 40. In the wrap-around case 22 + 0xffffffff is 21 in 32 bits, which a check on the sum
  // would let through.
  const std::string good = icon_file({{32, 40, 0}});
  static const struct {
    const char* what;
    std::string bytes;
    bool usable;
  } cases[] = {
      {"empty", "", false},
      {"header only", good.substr(0, 6), false},
      {"a cursor", icon_file({{32, 40, 0}}, 2), false},
      {"no entries", icon_file({}), false},
      {"entries past the end", good.substr(0, 6 + 15), false},
      {"image past the end", good.substr(0, good.size() - 1), false},
      {"offset past the end", icon_file({{32, 40, 0xffffff00u}}), false},
      {"length wraps around", icon_file({{32, 0xffffffffu, 22}}), false},
      {"image too short", icon_file({{32, 39, 0}}), false},
      {"one bad entry, one good", icon_file({{32, 40, 0x7fffffffu}, {16, 40, 0}}), true},
  };
  for (const auto& c : cases) {
    auto got = pick_icon_image(c.bytes, 32);
    EXPECT_EQ(got.has_value(), c.usable) << c.what;
    if (got) {
      EXPECT_GE(got->data(), c.bytes.data()) << c.what;
      EXPECT_LE(got->data() + got->size(), c.bytes.data() + c.bytes.size()) << c.what;
    }
  }
}

}  // namespace
}  // namespace quorvel
