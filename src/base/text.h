#pragma once
// Small text helpers: blanks, ASCII case, UTF-8 prefixes and the countdown text.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

std::string trim(std::string_view text);
std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);
// The text with each byte that starts no well-formed UTF-8 sequence replaced by U+FFFD, so that it can be
// written to a JSON file and read back the same.
std::string valid_utf8(std::string_view text);

// The first max_chars UTF-8 code points of text (a malformed byte counts as one character).
std::string utf8_prefix(std::string_view text, std::size_t max_chars);

// Minutes-and-seconds countdown text: any fraction above a millisecond rounds up; never negative.
std::string fmt(double secs);

}  // namespace quorvel
