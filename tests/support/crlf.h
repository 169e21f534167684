#pragma once
// Settings files end their lines in CR LF; tests write the expected bytes with plain line ends.

#include <string>

namespace quorvel::test_support {

inline std::string crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace quorvel::test_support
