#include "vision/npy.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace quorvel {
namespace {

constexpr std::string_view MAGIC = "\x93NUMPY";

[[noreturn]] void fail(const std::string& what) {
  throw NpyError("npy: " + what);
}

std::uint64_t read_le(std::string_view bytes, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

// The header is a Python dict literal; only the forms numpy writes are understood.
class HeaderParser {
 public:
  explicit HeaderParser(std::string_view text) : text_(text) {}

  void parse(std::string& descr, bool& fortran, std::vector<std::size_t>& shape) {
    bool seen_descr = false, seen_fortran = false, seen_shape = false;
    expect('{');
    for (;;) {
      skip_space();
      if (peek() == '}') {
        ++pos_;
        break;
      }
      const std::string key = string_literal();
      expect(':');
      if (key == "descr") {
        descr = string_literal();
        seen_descr = true;
      } else if (key == "fortran_order") {
        fortran = boolean();
        seen_fortran = true;
      } else if (key == "shape") {
        shape = tuple();
        seen_shape = true;
      } else {
        fail("unexpected header key '" + key + "'");
      }
      skip_space();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != '}') {
        fail("malformed header");
      }
    }
    skip_space();
    if (pos_ != text_.size()) fail("malformed header");
    if (!seen_descr || !seen_fortran || !seen_shape) fail("header lacks descr, fortran_order or shape");
  }

 private:
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t' || text_[pos_] == '\r'))
      ++pos_;
  }
  void expect(char c) {
    skip_space();
    if (peek() != c) fail(std::string("malformed header: expected '") + c + "'");
    ++pos_;
  }
  std::string string_literal() {
    skip_space();
    const char quote = peek();
    if (quote != '\'' && quote != '"') fail("malformed header: expected a string");
    const std::size_t end = text_.find(quote, pos_ + 1);
    if (end == std::string_view::npos) fail("malformed header: unterminated string");
    std::string s(text_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    return s;
  }
  bool boolean() {
    skip_space();
    if (text_.substr(pos_, 4) == "True") {
      pos_ += 4;
      return true;
    }
    if (text_.substr(pos_, 5) == "False") {
      pos_ += 5;
      return false;
    }
    fail("malformed header: fortran_order is not True or False");
  }
  std::vector<std::size_t> tuple() {
    expect('(');
    std::vector<std::size_t> dims;
    for (;;) {
      skip_space();
      if (peek() == ')') {
        ++pos_;
        return dims;
      }
      if (peek() < '0' || peek() > '9') fail("malformed header: shape is not a tuple of sizes");
      std::uint64_t v = 0;
      while (peek() >= '0' && peek() <= '9') {
        v = v * 10 + static_cast<std::uint64_t>(peek() - '0');
        if (v > (std::uint64_t{1} << 40)) fail("shape too large");
        ++pos_;
      }
      if (peek() == 'L') ++pos_;  // Python 2 long suffix
      dims.push_back(static_cast<std::size_t>(v));
      if (dims.size() > 32) fail("too many dimensions");
      skip_space();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != ')') {
        fail("malformed header: shape is not a tuple of sizes");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class Kind { Float, Signed, Unsigned };

struct Element {
  Kind kind;
  std::size_t size;
  bool big_endian;
};

Element parse_descr(const std::string& descr) {
  if (descr.size() < 3) fail("unsupported element type '" + descr + "'");
  const char order = descr[0];
  const char kind = descr[1];
  const std::string size_text = descr.substr(2);
  if (size_text.size() != 1 || size_text[0] < '1' || size_text[0] > '8')
    fail("unsupported element type '" + descr + "'");
  const auto size = static_cast<std::size_t>(size_text[0] - '0');
  Element e{};
  e.size = size;
  if (order == '<' || order == '=') {
    e.big_endian = false;  // '=' is native, and every target of this program is little-endian
  } else if (order == '>') {
    e.big_endian = true;
  } else if (order == '|') {
    if (size != 1) fail("unsupported element type '" + descr + "'");
    e.big_endian = false;
  } else {
    fail("unsupported element type '" + descr + "'");
  }
  if (kind == 'f' && (size == 4 || size == 8)) {
    e.kind = Kind::Float;
  } else if (kind == 'i' && (size == 1 || size == 2 || size == 4 || size == 8)) {
    e.kind = Kind::Signed;
  } else if (kind == 'u' && (size == 1 || size == 2 || size == 4 || size == 8)) {
    e.kind = Kind::Unsigned;
  } else {
    fail("unsupported element type '" + descr + "'");
  }
  return e;
}

double decode(const Element& e, const char* p) {
  std::uint64_t raw = 0;
  for (std::size_t i = 0; i < e.size; ++i) {
    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
    raw |= byte << (8 * (e.big_endian ? e.size - 1 - i : i));
  }
  switch (e.kind) {
    case Kind::Float:
      if (e.size == 4) return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
      return std::bit_cast<double>(raw);
    case Kind::Unsigned:
      return static_cast<double>(raw);
    case Kind::Signed: {
      const unsigned bits = static_cast<unsigned>(8 * e.size);
      if (bits < 64 && (raw >> (bits - 1)) != 0) raw |= ~std::uint64_t{0} << bits;  // sign-extend
      return static_cast<double>(static_cast<std::int64_t>(raw));
    }
  }
  return 0.0;
}

}  // namespace

NpyArray read_npy(std::string_view bytes) {
  if (bytes.size() < 10 || bytes.substr(0, 6) != MAGIC) fail("not an NPY file");
  const auto major = static_cast<unsigned char>(bytes[6]);
  std::size_t header_len = 0;
  std::size_t header_at = 0;
  if (major == 1) {
    header_len = static_cast<std::size_t>(read_le(bytes, 8, 2));
    header_at = 10;
  } else if (major == 2 || major == 3) {
    if (bytes.size() < 12) fail("truncated header");
    header_len = static_cast<std::size_t>(read_le(bytes, 8, 4));
    header_at = 12;
  } else {
    fail("unsupported format version " + std::to_string(major));
  }
  if (header_len > bytes.size() - header_at) fail("truncated header");
  std::string descr;
  bool fortran = false;
  NpyArray array;
  HeaderParser(bytes.substr(header_at, header_len)).parse(descr, fortran, array.shape);
  if (fortran) fail("Fortran-ordered arrays are not supported");
  const Element element = parse_descr(descr);

  std::size_t count = 1;
  for (const std::size_t d : array.shape) {
    if (d != 0 && count > std::numeric_limits<std::size_t>::max() / d) fail("shape too large");
    count *= d;
  }
  const std::size_t data_at = header_at + header_len;
  const std::size_t available = bytes.size() - data_at;
  if (count > available / element.size) fail("truncated data");
  if (count * element.size != available) fail("unexpected bytes after the data");
  array.values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double v = decode(element, bytes.data() + data_at + i * element.size);
    if (!std::isfinite(v)) fail("value " + std::to_string(i) + " is not finite");
    array.values[i] = v;
  }
  return array;
}

Matrix npy_matrix(const NpyArray& array) {
  if (array.shape.size() != 2)
    fail("expected a 2-D array, got " + std::to_string(array.shape.size()) + " dimensions");
  Matrix m;
  m.rows = array.shape[0];
  m.cols = array.shape[1];
  m.values = array.values;
  return m;
}

std::string write_npy_f4(const Matrix& matrix) {
  std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(matrix.rows) +
                       ", " + std::to_string(matrix.cols) + "), }";
  // Pad with spaces and end with a newline so data starts on a 64-byte boundary (128 bytes for small shapes).
  const std::size_t total = ((10 + header.size() + 1 + 63) / 64) * 64;
  header.append(total - 10 - header.size() - 1, ' ');
  header.push_back('\n');
  std::string out(MAGIC);
  out.push_back('\x01');
  out.push_back('\x00');
  out.push_back(static_cast<char>(header.size() & 0xff));
  out.push_back(static_cast<char>((header.size() >> 8) & 0xff));
  out += header;
  for (const double v : matrix.values) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  }
  return out;
}

}  // namespace quorvel
