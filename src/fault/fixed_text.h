#pragma once
// Text built in a buffer of fixed size, for the fatal-error handler: while it has other threads
// suspended one of them may hold the heap's lock, so nothing it does may allocate. Text beyond the
// capacity is dropped and the text says so by ending in "...".

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

template <std::size_t N>
class FixedText {
  static_assert(N >= 4, "room for the truncation mark");

 public:
  FixedText& operator<<(std::string_view s) {
    for (char c : s) put(c);
    return *this;
  }
  FixedText& operator<<(char c) {
    put(c);
    return *this;
  }
  // Decimal digits of v.
  FixedText& dec(std::uint64_t v) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) put(digits[--n]);
    return *this;
  }
  // "0x" and v in lower-case hex, padded with zeros to at least `width` digits.
  FixedText& hex(std::uint64_t v, int width = 1) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 0xf];
      v >>= 4;
    } while (v != 0);
    *this << "0x";
    for (int pad = width - n; pad > 0; --pad) put('0');
    while (n > 0) put(digits[--n]);
    return *this;
  }
  std::string_view view() const { return {buf_, size_}; }
  const char* c_str() {
    buf_[size_] = '\0';
    return buf_;
  }
  bool truncated() const { return truncated_; }
  void clear() {
    size_ = 0;
    truncated_ = false;
  }

 private:
  void put(char c) {
    if (truncated_) return;
    if (size_ < N - 3) {
      buf_[size_++] = c;
      return;
    }
    truncated_ = true;
    for (int i = 0; i < 3; ++i) buf_[size_++] = '.';
  }

  char buf_[N + 1];  // and the terminator of c_str
  std::size_t size_ = 0;
  bool truncated_ = false;
};

}  // namespace quorvel
