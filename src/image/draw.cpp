#include "image/draw.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {
namespace {

void fill_span(RgbaImage& image, int y, int x0, int x1, Rgba ink) {
  if (y < 0 || y >= image.height) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image.width - 1);
  std::uint8_t* p = image.row(y) + static_cast<std::size_t>(std::max(x0, 0)) * 4;
  for (int x = x0; x <= x1; ++x, p += 4) p[0] = ink.r, p[1] = ink.g, p[2] = ink.b, p[3] = ink.a;
}

// Half-width of a disc row dy away from the centre: the largest dx with dx^2 + dy^2 <= r^2 + r,
// i.e. pixel centres within r + 1/2 (the quarter drops out: whole numbers).
int disc_half_width(int r, int dy) {
  const long long limit = static_cast<long long>(r) * r + r - static_cast<long long>(dy) * dy;
  if (limit < 0) return -1;
  int dx = 0;
  while (static_cast<long long>(dx + 1) * (dx + 1) <= limit) ++dx;
  return dx;
}

}  // namespace

void fill_rect(RgbaImage& image, int x0, int y0, int x1, int y1, Rgba ink) {
  for (int y = std::max(y0, 0); y <= std::min(y1, image.height - 1); ++y) fill_span(image, y, x0, x1, ink);
}

void fill_circle(RgbaImage& image, int cx, int cy, int r, Rgba ink) {
  if (r < 0) return;
  for (int dy = -r; dy <= r; ++dy) {
    const int hw = disc_half_width(r, dy);
    if (hw >= 0) fill_span(image, cy + dy, cx - hw, cx + hw, ink);
  }
}

void fill_rounded_rect(RgbaImage& image, int x0, int y0, int x1, int y1, int radius, Rgba ink) {
  if (x1 < x0 || y1 < y0) return;
  radius = std::clamp(radius, 0, std::min(x1 - x0, y1 - y0) / 2);
  for (int y = y0; y <= y1; ++y) {
    // Rows within the radius of the top or bottom edge are narrowed by the corner arcs, whose centres
    // sit radius pixels in from each corner.
    int inset = 0;
    const int from_edge = std::min(y - y0, y1 - y);
    if (from_edge < radius) inset = radius - disc_half_width(radius, radius - from_edge);
    fill_span(image, y, x0 + inset, x1 - inset, ink);
  }
}

void draw_mask(RgbaImage& image, const GreyImage& mask, int x, int y, Rgba ink) {
  const int xa = std::max(0, x), ya = std::max(0, y);
  const int xb = std::min(image.width, x + mask.width), yb = std::min(image.height, y + mask.height);
  for (int yy = ya; yy < yb; ++yy) {
    const std::uint8_t* m = mask.row(yy - y) + (xa - x);
    std::uint8_t* p = image.row(yy) + static_cast<std::size_t>(xa) * 4;
    for (int xx = xa; xx < xb; ++xx, ++m, p += 4) {
      if (*m == 0) continue;
      p[0] = ink.r, p[1] = ink.g, p[2] = ink.b;
      p[3] = static_cast<std::uint8_t>((ink.a * *m + 127u) / 255u);
    }
  }
}

RgbaImage tinted(const GreyImage& mask, Rgb colour, double alpha) {
  alpha = std::clamp(alpha, 0.0, 255.0);
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    table[v] = alpha == 255.0 ? static_cast<std::uint8_t>(v) : static_cast<std::uint8_t>(v * alpha / 255.0);
  }
  RgbaImage out(mask.width, mask.height, {colour.r, colour.g, colour.b, 0});
  std::uint8_t* p = out.pixels.data() + 3;
  for (std::uint8_t v : mask.pixels) {
    *p = table[v];
    p += 4;
  }
  return out;
}

}  // namespace quorvel
