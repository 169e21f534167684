/*
 * Walks the directory of an icon file in memory once, scoring each usable entry's width against
 * the wanted size and keeping the best. The header and the whole directory are length-checked
 * before an entry is read, because the byte readers check nothing themselves. The result is a view
 * into the caller's bytes, which must outlive it.
 */
#include "display/icon_file.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

namespace {

constexpr std::size_t HEADER_BYTES = 6;
constexpr std::size_t ENTRY_BYTES = 16;
// A BITMAPINFOHEADER; a PNG image is longer than that too.
constexpr std::size_t MIN_IMAGE_BYTES = 40;

// Little-endian; the unsigned casts keep bytes from 0x80 up from sign-extending into the high
// bits.
std::uint32_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                            << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}

}  // namespace

std::optional<std::string_view> pick_icon_image(std::string_view ico, int size) {
  // Reserved 0, type 1 (an icon, not a cursor), then the number of entries.
  if (ico.size() < HEADER_BYTES || u16(ico, 0) != 0 || u16(ico, 2) != 1) return std::nullopt;
  std::size_t count = u16(ico, 4);
  if (count == 0 || ico.size() < HEADER_BYTES + ENTRY_BYTES * count) return std::nullopt;
  std::optional<std::string_view> best;
  long best_diff = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t e = HEADER_BYTES + ENTRY_BYTES * i;
    // A width byte of 0 means 256.
    long w = static_cast<unsigned char>(ico[e]) == 0 ? 256 : static_cast<unsigned char>(ico[e]);
    std::size_t bytes = u32(ico, e + 8);
    std::size_t offset = u32(ico, e + 12);
    // The offset is tested first so that the subtraction cannot wrap; offset + bytes could
    // overflow a 32-bit size_t.
    if (offset > ico.size() || bytes > ico.size() - offset || bytes < MIN_IMAGE_BYTES) continue;
    // For size 22, width 16 scores 2 * 6 = 12 and width 32 scores 10, so 32 wins.
    long diff = w >= size ? w - size : 2 * (static_cast<long>(size) - w);
    if (!best || diff < best_diff) {
      best = ico.substr(offset, bytes);
      best_diff = diff;
    }
  }
  return best;
}

}  // namespace quorvel
