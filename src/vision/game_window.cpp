/*
 * Fits a 16:9 picture centred in a window rectangle and turns boxes given as fractions of it into
 * integer pixel boxes. game_area yields the picture, fraction_box cuts a box inside it, and
 * capture_box shifts that box to the desktop. Picture sizes round halves to even while box edges
 * truncate, so swapping the two moves edges by a pixel.
 */
#include "vision/game_window.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

std::int64_t round_half_even(double value) {
  const double floor_value = std::floor(value);
  const double diff = value - floor_value;
  auto result = static_cast<std::int64_t>(floor_value);
  if (diff > 0.5) return result + 1;
  if (diff < 0.5) return result;
  // Exactly half: floor gave the lower neighbour, kept only if even. For -2.5 that is -3, which is
  // odd, so the result is -2.
  return (result % 2 == 0) ? result : result + 1;
}

int scaled_length(int length, double k) {
  return static_cast<int>(std::max<std::int64_t>(1, round_half_even(static_cast<double>(length) * k)));
}

bool plausible(int x, int y, int w, int h) {
  return w >= MIN_WINDOW_W && h >= MIN_WINDOW_H && x > PARKED_LIMIT && y > PARKED_LIMIT;
}

namespace {
int floor_half(int value) {
  return static_cast<int>(std::floor(static_cast<double>(value) / 2.0));
}
}  // namespace

GameArea game_area(int x, int y, int w, int h) {
  if (h <= 0 || w <= 0) return {x, y, w, h};
  const double r = static_cast<double>(w) / static_cast<double>(h);
  // Inside the tolerance the window is kept whole, so 1366 x 768 (about 1.7786) gets no one-pixel
  // bars.
  if (r > TARGET_ASPECT + ASPECT_TOLERANCE) {
    const int gw = static_cast<int>(round_half_even(static_cast<double>(h) * TARGET_ASPECT));
    return {x + floor_half(w - gw), y, gw, h};
  }
  if (r < TARGET_ASPECT - ASPECT_TOLERANCE) {
    const int gh = static_cast<int>(round_half_even(static_cast<double>(w) / TARGET_ASPECT));
    return {x, y + floor_half(h - gh), w, gh};
  }
  return {x, y, w, h};
}

PixelBox fraction_box(const FracBox& box, int w, int h) {
  const auto cut = [](double f, int size) {
    return static_cast<int>(std::trunc(f * static_cast<double>(size)));
  };
  return {cut(box.f0, w), cut(box.f1, h), cut(box.f2, w), cut(box.f3, h)};
}

PixelBox capture_box(const GameArea& area, const FracBox& box) {
  const PixelBox inner = fraction_box(box, area.gw, area.gh);
  return {area.gx + inner.left, area.gy + inner.top, area.gx + inner.right, area.gy + inner.bottom};
}

FracBox relative_to(const FracBox& box, const FracBox& region) {
  // The region's width and height are divisors, so neither may be zero.
  const double w = region.f2 - region.f0;
  const double h = region.f3 - region.f1;
  return {(box.f0 - region.f0) / w, (box.f1 - region.f1) / h, (box.f2 - region.f0) / w,
          (box.f3 - region.f1) / h};
}

}  // namespace quorvel
