#include "image/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/pixel_ops.h"

namespace quorvel {
namespace {

// Eight-bit weights: a byte times weights summing to 256 stays inside 16 bits, so the sums run eight
// lanes wide. The blur serves shadows and scrims, where a 1/256 step is far below what shows.
constexpr int WEIGHT_BITS = 8;

// Integer weights summing to exactly 1 << WEIGHT_BITS, so flat areas stay flat.
std::vector<std::uint16_t> kernel(double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<double> w(static_cast<std::size_t>(2 * radius + 1));
  double total = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-(i * i) / (2.0 * sigma * sigma));
    w[static_cast<std::size_t>(i + radius)] = v;
    total += v;
  }
  std::vector<std::uint16_t> k(w.size());
  int sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    k[i] = static_cast<std::uint16_t>(std::lround(w[i] / total * (1 << WEIGHT_BITS)));
    sum += k[i];
  }
  k[static_cast<std::size_t>(radius)] = static_cast<std::uint16_t>(k[static_cast<std::size_t>(radius)] + (1 << WEIGHT_BITS) - sum);
  return k;
}

// Blurs interleaved channels in place. Both passes sum whole contiguous runs of bytes so the compiler
// can vectorise them: the row pass reads a copy of the row padded with repeated edge pixels.
void blur_channels(std::vector<std::uint8_t>& pixels, int w, int h, int ch, double sigma) {
  if (w <= 0 || h <= 0 || !(sigma > 0)) return;
  const std::vector<std::uint16_t> k = kernel(sigma);
  const int radius = static_cast<int>(k.size() / 2);
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(ch);
  std::vector<std::uint16_t> sums(stride);
  constexpr std::uint16_t HALF = 1 << (WEIGHT_BITS - 1);

  // Rows.
  std::vector<std::uint8_t> padded((static_cast<std::size_t>(w) + 2 * static_cast<std::size_t>(radius)) *
                                   static_cast<std::size_t>(ch));
  const std::size_t pad = static_cast<std::size_t>(radius) * static_cast<std::size_t>(ch);
  // Rows with no ink stay empty through the row pass, and output rows whose whole window is empty stay
  // empty through the column pass: HUD layers are mostly empty, so both are skipped.
  std::vector<char> blank(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    blank[static_cast<std::size_t>(y)] = std::all_of(row, row + stride, [](std::uint8_t v) { return v == 0; });
    if (blank[static_cast<std::size_t>(y)]) continue;
    for (int r = 0; r < radius; ++r) {
      std::copy(row, row + ch, padded.data() + static_cast<std::size_t>(r * ch));
      std::copy(row + stride - static_cast<std::size_t>(ch), row + stride,
                padded.data() + pad + stride + static_cast<std::size_t>(r * ch));
    }
    std::copy(row, row + stride, padded.data() + pad);
    std::fill(sums.begin(), sums.end(), HALF);
    for (std::size_t t = 0; t < k.size(); ++t) {
      const std::uint8_t* src = padded.data() + t * static_cast<std::size_t>(ch);
      const std::uint16_t kt = k[t];
      for (std::size_t i = 0; i < stride; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + src[i] * kt);
    }
    for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(sums[i] >> WEIGHT_BITS);
  }

  // Columns.
  const std::vector<std::uint8_t> source = pixels;
  for (int y = 0; y < h; ++y) {
    bool empty = true;
    for (int t = -radius; t <= radius && empty; ++t) empty = blank[static_cast<std::size_t>(std::clamp(y + t, 0, h - 1))];
    if (empty) continue;
    std::fill(sums.begin(), sums.end(), HALF);
    for (int t = -radius; t <= radius; ++t) {
      const int sy = std::clamp(y + t, 0, h - 1);
      const std::uint8_t* src = source.data() + static_cast<std::size_t>(sy) * stride;
      const std::uint16_t kt = k[static_cast<std::size_t>(t + radius)];
      for (std::size_t i = 0; i < stride; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + src[i] * kt);
    }
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(sums[i] >> WEIGHT_BITS);
  }
}

}  // namespace

GreyImage gaussian_blur(const GreyImage& image, double sigma) {
  GreyImage out = image;
  blur_channels(out.pixels, out.width, out.height, 1, sigma);
  return out;
}

RgbaImage gaussian_blur(const RgbaImage& image, double sigma) {
  if (!(sigma > 0)) return image;
  RgbaImage out = image;
  premultiply_in_place(out.pixels);
  blur_channels(out.pixels, out.width, out.height, 4, sigma);
  unpremultiply_in_place(out.pixels);
  return out;
}

}  // namespace quorvel
