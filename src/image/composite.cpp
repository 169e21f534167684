#include "image/composite.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {
namespace {

// src over dst in place: out alpha = sa + da (1 - sa), colour = (sc sa + dc da (1 - sa)) / out alpha,
// worked in integers scaled by 255 and rounded to the nearest value.
inline void over_bytes(const std::uint8_t* s, std::uint8_t* d) {
  const std::uint32_t sa = s[3];
  if (sa == 0) return;
  const std::uint32_t da = d[3];
  if (sa == 255 || da == 0) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
    return;
  }
  const std::uint32_t ws = sa * 255;         // source weight
  const std::uint32_t wd = da * (255 - sa);  // destination weight
  const std::uint32_t total = ws + wd;       // out alpha * 255
  for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * ws + d[c] * wd + total / 2) / total);
  d[3] = static_cast<std::uint8_t>((total + 127) / 255);
}

}  // namespace

Rgba over(Rgba src, Rgba dst) {
  std::uint8_t s[4] = {src.r, src.g, src.b, src.a};
  std::uint8_t d[4] = {dst.r, dst.g, dst.b, dst.a};
  over_bytes(s, d);
  return {d[0], d[1], d[2], d[3]};
}

void alpha_composite(RgbaImage& dst, const RgbaImage& src, int x, int y) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(dst.width, x + src.width), y1 = std::min(dst.height, y + src.height);
  for (int yy = y0; yy < y1; ++yy) {
    const std::uint8_t* s = src.row(yy - y) + static_cast<std::size_t>(x0 - x) * 4;
    std::uint8_t* d = dst.row(yy) + static_cast<std::size_t>(x0) * 4;
    int xx = x0;
    // A transparent source pixel leaves its destination as it is: most of a HUD layer is skipped four
    // pixels at a time.
    for (; xx + 4 <= x1; xx += 4, s += 16, d += 16) {
      if ((s[3] | s[7] | s[11] | s[15]) == 0) continue;
      for (int i = 0; i < 16; i += 4) over_bytes(s + i, d + i);
    }
    for (; xx < x1; ++xx, s += 4, d += 4) over_bytes(s, d);
  }
}

}  // namespace quorvel
