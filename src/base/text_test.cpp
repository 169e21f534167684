#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace quorvel {
namespace {

TEST(Fmt, CountdownText) {
  const std::pair<double, const char*> cases[] = {
      {900, "15:00"}, {65, "1:05"}, {59.002, "1:00"}, {59.0005, "0:59"}, {0.5, "0:01"},
      {0, "0:00"},    {-3, "0:00"}, {3600, "60:00"},  {NAN, "0:00"},     {1e300, "16666666666:40"},
  };
  for (const auto& [secs, text] : cases) EXPECT_EQ(fmt(secs), text) << secs;
}

TEST(Text, TrimAndAsciiCase) {
  const std::pair<const char*, const char*> trimmed[] = {
      {"  F1 \t", "F1"}, {"\r\n", ""},         {"", ""},
      {"a b", "a b"},    {"\x1f x \x0b", "x"}, {"\xc2\xa0x", "\xc2\xa0x"},
  };
  for (const auto& [in, out] : trimmed) EXPECT_EQ(trim(in), out) << in;
  EXPECT_EQ(to_upper_ascii("Ctrl+f1 \xc3\xa9"), "CTRL+F1 \xc3\xa9");
  EXPECT_EQ(to_lower_ascii("SHIFT+Alt"), "shift+alt");
}

TEST(Text, Utf8PrefixCountsCharacters) {
  const struct {
    const char* text;
    std::size_t max;
    const char* prefix;
  } cases[] = {
      {"SQUAD", 3, "SQU"},
      {"\xc3\xa9t\xc3\xa9", 2, "\xc3\xa9t"},
      {"\xe2\x82\xac\xe2\x82\xac", 1, "\xe2\x82\xac"},
      {"ab", 5, "ab"},
      {"\x80\x80x", 2, "\x80\x80"},
      {"\xc3", 1, "\xc3"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max), c.prefix) << c.text << " " << c.max;
}

}  // namespace
}  // namespace quorvel
