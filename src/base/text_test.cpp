/*
 * Checks the text helpers mostly through tables of input and expected output. The UTF-8 repair is
 * also run on random bytes, with the JSON writer as the judge of whether the result is well
 * formed.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "base/json.h"

namespace quorvel {
namespace {

TEST(Fmt, CountdownText) {
  // 59.002 and 59.0005 sit on either side of the millisecond where rounding up begins. The last
  // case meets the cap of 1e12 seconds, which is 16666666666 minutes and 40 seconds.
  const std::pair<double, const char*> cases[] = {
      {900, "15:00"}, {65, "1:05"}, {59.002, "1:00"}, {59.0005, "0:59"}, {0.5, "0:01"},
      {0, "0:00"},    {-3, "0:00"}, {3600, "60:00"},  {NAN, "0:00"},     {1e300, "16666666666:40"},
  };
  for (const auto& [secs, text] : cases) EXPECT_EQ(fmt(secs), text) << secs;
}

TEST(Text, TrimAndAsciiCase) {
  // The separator 0x1f and the vertical tab are trimmed, but a UTF-8 no-break space is kept, since
  // trimming looks at single bytes.
  const std::pair<const char*, const char*> trimmed[] = {
      {"  F1 \t", "F1"}, {"\r\n", ""},         {"", ""},
      {"a b", "a b"},    {"\x1f x \x0b", "x"}, {"\xc2\xa0x", "\xc2\xa0x"},
  };
  for (const auto& [in, out] : trimmed) EXPECT_EQ(trim(in), out) << in;
  EXPECT_EQ(to_upper_ascii("Ctrl+f1 \xc3\xa9"), "CTRL+F1 \xc3\xa9");
  EXPECT_EQ(to_lower_ascii("SHIFT+Alt"), "shift+alt");
}

TEST(Text, ValidUtf8KeepsWellFormedTextAndReplacesEachStrayByte) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"Zo\xc3\xab \xe5\x90\x8d \xf0\x9f\x8e\xaf", "Zo\xc3\xab \xe5\x90\x8d \xf0\x9f\x8e\xaf"},
      {"\x97", R},  // a lone continuation byte
      {"a\xc0\x80"
       "b",
       "a" + R + R + "b"},                               // an overlong NUL
      {"\xed\xa0\x80", R + R + R},                       // a surrogate
      {"\xe2\x82", R + R},                               // cut short at the end
      {"\xf4\x90\x80\x80", R + R + R + R},               // past U+10FFFF
      {std::string("x\0y", 3), std::string("x\0y", 3)},  // a NUL is text
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(valid_utf8(in), out);
  // Whatever it is given, a JSON writer that refuses malformed text takes what it returns.
  std::mt19937 rng(5);
  for (int n = 0; n < 2000; ++n) {
    std::string bytes(static_cast<std::size_t>(rng() % 12), '\0');
    // About one byte in seven is ASCII and the rest are 0x80 or above, so stray and broken
    // sequences are common. The fixed seed makes a failing round repeatable.
    for (char& c : bytes) c = static_cast<char>(rng() % 7 == 0 ? rng() % 128 : 0x80 + rng() % 128);
    // dump throws on malformed UTF-8 by default, so not throwing is the proof.
    EXPECT_NO_THROW((void)Json(valid_utf8(bytes)).dump()) << n;
  }
}

TEST(Text, Utf8PrefixCountsCharacters) {
  // The limit counts characters, not bytes: one euro sign is three bytes. Stray continuation bytes
  // count one each, and a lone lead byte at the end is kept.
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
