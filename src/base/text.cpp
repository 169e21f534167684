/*
 * Works on text byte by byte, without locale: trimming, ASCII case, UTF-8 repair and cutting, and
 * the countdown text. The two UTF-8 functions differ in strictness: valid_utf8 checks the range of
 * each byte, while utf8_prefix only needs the lead byte's pattern and the continuation bytes that
 * follow.
 */
#include "base/text.h"

#include <cmath>
#include <cstdio>

namespace quorvel {
namespace {

// Besides the space and tab to carriage return, the control codes 0x1c to 0x1f count as blank.
bool is_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
}

}  // namespace

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside this range whether char is signed or not, so
    // UTF-8 text passes unharmed.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned lead = byte(i);
    // The sequence's length and the range its second byte must fall in (which rules out overlong forms,
    // surrogates and code points past U+10FFFF); later bytes are any continuation byte.
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xbf;
    if (lead < 0x80) {
      len = 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      len = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      len = 3;
      if (lead == 0xe0) lo = 0xa0;
      if (lead == 0xed) hi = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      len = 4;
      if (lead == 0xf0) lo = 0x90;
      if (lead == 0xf4) hi = 0x8f;
    }
    // A length still 0 marks a byte that can't start a sequence; one that would run past the end
    // is refused too.
    bool whole = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; whole && k < len; ++k) {
      const unsigned b = byte(i + k);
      whole = k == 1 ? (b >= lo && b <= hi) : (b & 0xc0) == 0x80;
    }
    if (whole) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      // Only one byte is consumed, so the next is judged afresh: a cut-short E2 82 gives two
      // replacements, and a good letter after a stray byte survives.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = lead < 0x80           ? 1
                      : (lead >> 5) == 0x6  ? 2
                      : (lead >> 4) == 0xe  ? 3
                      : (lead >> 3) == 0x1e ? 4
                                            : 1;
    std::size_t step = 1;
    // Stops at the first byte that is no continuation, so a lead byte missing its tail does not
    // swallow the next character.
    while (step < len && pos + step < text.size() &&
           (static_cast<unsigned char>(text[pos + step]) & 0xc0) == 0x80) {
      ++step;
    }
    pos += step;
  }
  return std::string(text.substr(0, pos));
}

std::string fmt(double secs) {
  // Adding 0.999 before truncating makes 59.002 into 60, shown as 1:00, while 59.0005 stays 59.
  double whole = std::trunc(secs + 0.999);
  // Also catches NaN; the cap keeps the integer conversion defined for absurd inputs.
  if (!(whole > 0)) whole = 0;
  if (whole > 1e12) whole = 1e12;
  auto s = static_cast<long long>(whole);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  return buf;
}

}  // namespace quorvel
