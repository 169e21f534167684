/*
 * Checks the fixed buffer's number formatting and its truncation against exact expected strings.
 */
#include "fault/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

TEST(FixedText, FormatsNumbersAndText) {
  static const struct {
    std::uint64_t value;
    int width;
    const char* dec;
    const char* hex;
  } cases[] = {
      {0, 1, "0", "0x0"},
      {42, 4, "42", "0x002a"},
      {0xdeadbeef, 16, "3735928559", "0x00000000deadbeef"},
      {UINT64_MAX, 1, "18446744073709551615", "0xffffffffffffffff"},
  };
  for (const auto& c : cases) {
    FixedText<64> t;
    t << "v=";
    t.dec(c.value) << ' ';
    t.hex(c.value, c.width);
    EXPECT_EQ(t.view(), std::string("v=") + c.dec + " " + c.hex) << c.dec;
    EXPECT_FALSE(t.truncated());
  }
}

TEST(FixedText, TextBeyondTheCapacityIsCutAndMarked) {
  FixedText<8> t;
  // Capacity 8 reserves three places for the mark, so five characters fit exactly and the sixth
  // turns into the dots.
  t << "abcde";
  EXPECT_EQ(t.view(), "abcde");
  EXPECT_FALSE(t.truncated());
  t << "f";
  t.dec(12345);
  EXPECT_EQ(t.view(), "abcde...");
  EXPECT_STREQ(t.c_str(), "abcde...");
  EXPECT_TRUE(t.truncated());
  // The truncation flag has to be reset along with the size, or the next character would be
  // dropped.
  t.clear();
  t << 'x';
  EXPECT_EQ(t.view(), "x");
}

}  // namespace
}  // namespace quorvel
