#include "image/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/pixel_ops.h"
#include "image/simd.h"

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
  k[static_cast<std::size_t>(radius)] =
      static_cast<std::uint16_t>(k[static_cast<std::size_t>(radius)] + (1 << WEIGHT_BITS) - sum);
  return k;
}

constexpr std::uint16_t HALF = 1 << (WEIGHT_BITS - 1);

// Values [from, to) of one output row: the centre row's times the centre weight, then each pair of rows
// t before and t after times weight t, summed in 16 bits and rounded. `before` and `after` hold the rows
// of t = 1 ... radius.
struct Taps {
  const std::uint8_t* centre;
  const std::uint8_t* const* before;
  const std::uint8_t* const* after;
  const std::uint16_t* k;  // centre weight first
  std::size_t radius;
};

// Written once for both instruction sets: whole runs of bytes that the compiler vectorises as wide as the
// caller's target allows.
[[gnu::always_inline]] inline void blur_taps_body(const Taps& taps, std::uint16_t* sum, std::uint8_t* out,
                                                  std::size_t from, std::size_t to) {
  const std::uint16_t centre = taps.k[0];
  for (std::size_t i = from; i < to; ++i) sum[i] = static_cast<std::uint16_t>(HALF + taps.centre[i] * centre);
  for (std::size_t t = 1; t <= taps.radius; ++t) {
    const std::uint8_t* before = taps.before[t - 1];
    const std::uint8_t* after = taps.after[t - 1];
    const std::uint16_t kt = taps.k[t];
    for (std::size_t i = from; i < to; ++i)
      sum[i] = static_cast<std::uint16_t>(sum[i] + (before[i] + after[i]) * kt);
  }
  for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(sum[i] >> WEIGHT_BITS);
}

void blur_taps_plain(const Taps& taps, std::uint16_t* sum, std::uint8_t* out, std::size_t from,
                     std::size_t to) {
  blur_taps_body(taps, sum, out, from, to);
}

#if defined(__SSE2__)
__attribute__((target("avx2"))) void blur_taps_avx2(const Taps& taps, std::uint16_t* sum, std::uint8_t* out,
                                                    std::size_t from, std::size_t to) {
  blur_taps_body(taps, sum, out, from, to);
}
#endif

using BlurTaps = void (*)(const Taps&, std::uint16_t*, std::uint8_t*, std::size_t, std::size_t);

BlurTaps blur_taps_of(SimdLevel level) {
#if defined(__SSE2__)
  if (level == SimdLevel::avx2) return blur_taps_avx2;
#endif
  (void)level;
  return blur_taps_plain;
}

// Blurs interleaved channels in place. Both passes sum whole contiguous runs of bytes so the compiler
// can vectorise them, folding the symmetric kernel so each pair of taps costs one multiply; the row pass
// reads a copy of the row padded with repeated edge pixels. HUD layers are mostly empty: only the inked
// run of each row, widened by the radius, is worked, and rows whose whole window is empty are skipped.
void blur_channels(std::vector<std::uint8_t>& pixels, int w, int h, int ch, double sigma, SimdLevel level) {
  if (w <= 0 || h <= 0 || !(sigma > 0)) return;
  const std::vector<std::uint16_t> k = kernel(sigma);
  const int radius = static_cast<int>(k.size() / 2);
  const std::size_t c = static_cast<std::size_t>(ch);
  const std::size_t stride = static_cast<std::size_t>(w) * c;
  const std::size_t r = static_cast<std::size_t>(radius);
  const BlurTaps blur_taps = blur_taps_of(level);
  // Working rows kept per thread: the HUD blurs layers of the same few sizes five times a second.
  thread_local std::vector<std::uint16_t> kept_sums;
  thread_local std::vector<std::uint8_t> kept_padded, kept_out;
  // One look-up each of the thread's copies (thread-locals are emulated, and slow, on MinGW).
  std::vector<std::uint16_t>& sums = kept_sums;
  std::vector<std::uint8_t>& padded = kept_padded;
  std::vector<std::uint8_t>& out = kept_out;
  sums.resize(stride);
  std::vector<const std::uint8_t*> before(r), after(r);
  const Taps taps_of_rows{nullptr, before.data(), after.data(), k.data() + r, r};

  // Rows. Outside [from, to) of a row the input is zero for at least the radius, so the output is too.
  padded.resize(stride + 2 * r * c);
  const std::size_t pad = r * c;
  std::vector<char> blank(static_cast<std::size_t>(h));
  std::size_t all_from = stride, all_to = 0;
  const std::uint8_t* mid = padded.data() + pad;
  for (std::size_t t = 1; t <= r; ++t) {
    before[t - 1] = mid - t * c;
    after[t - 1] = mid + t * c;
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    std::size_t first = 0, end = stride;
    while (first < stride && row[first] == 0) ++first;
    blank[static_cast<std::size_t>(y)] = first == stride;
    if (first == stride) continue;
    while (row[end - 1] == 0) --end;
    const std::size_t from = first / c * c > pad ? first / c * c - pad : 0;
    const std::size_t to = std::min(stride, (end + c - 1) / c * c + pad);
    all_from = std::min(all_from, from);
    all_to = std::max(all_to, to);
    for (std::size_t t = 0; t < r; ++t) {
      std::copy(row, row + c, padded.data() + t * c);
      std::copy(row + stride - c, row + stride, padded.data() + pad + stride + t * c);
    }
    std::copy(row, row + stride, padded.data() + pad);
    Taps taps = taps_of_rows;
    taps.centre = mid;
    blur_taps(taps, sums.data(), row, from, to);
  }
  if (all_to <= all_from) return;

  // Columns, into a zeroed buffer that then trades places with the pixels: output rows whose whole
  // window is empty stay zero.
  out.assign(pixels.size(), 0);
  auto source_row = [&](int sy) {
    return pixels.data() + static_cast<std::size_t>(std::clamp(sy, 0, h - 1)) * stride;
  };
  for (int y = 0; y < h; ++y) {
    bool empty = true;
    for (int t = -radius; t <= radius && empty; ++t)
      empty = blank[static_cast<std::size_t>(std::clamp(y + t, 0, h - 1))];
    if (empty) continue;
    for (int t = 1; t <= radius; ++t) {
      before[static_cast<std::size_t>(t - 1)] = source_row(y - t);
      after[static_cast<std::size_t>(t - 1)] = source_row(y + t);
    }
    Taps taps = taps_of_rows;
    taps.centre = source_row(y);
    blur_taps(taps, sums.data(), out.data() + static_cast<std::size_t>(y) * stride, all_from, all_to);
  }
  pixels.swap(out);
}

}  // namespace

GreyImage gaussian_blur(const GreyImage& image, double sigma, SimdLevel level) {
  GreyImage out = image;
  blur_channels(out.pixels, out.width, out.height, 1, sigma, level);
  return out;
}

void gaussian_blur_in_place(GreyImage& image, double sigma) {
  blur_channels(image.pixels, image.width, image.height, 1, sigma, simd_level());
}

GaussianPasses::GaussianPasses(double sigma, SimdLevel level)
    : k_(sigma > 0 ? kernel(sigma) : std::vector<std::uint16_t>{1 << WEIGHT_BITS}),  // no blur: itself
      radius_(static_cast<int>(k_.size() / 2)),
      level_(level),
      before_(k_.size() / 2),
      after_(k_.size() / 2) {}

void GaussianPasses::along_row(const std::uint8_t* src, int w, std::uint8_t* out, int from, int to) {
  if (to <= from) return;
  const std::size_t r = static_cast<std::size_t>(radius_), n = static_cast<std::size_t>(w);
  padded_.resize(n + 2 * r);
  std::fill(padded_.begin(), padded_.begin() + static_cast<std::ptrdiff_t>(r), src[0]);
  std::copy(src, src + n, padded_.begin() + static_cast<std::ptrdiff_t>(r));
  std::fill(padded_.begin() + static_cast<std::ptrdiff_t>(r + n), padded_.end(), src[n - 1]);
  const std::uint8_t* mid = padded_.data() + r;
  for (std::size_t t = 1; t <= r; ++t) {
    before_[t - 1] = mid - t;
    after_[t - 1] = mid + t;
  }
  sums_.resize(std::max(sums_.size(), n));
  blur_taps_of(level_)({mid, before_.data(), after_.data(), k_.data() + r, r}, sums_.data(), out,
                       static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

void GaussianPasses::down_columns(const std::uint8_t* src, int w, int h, int y, std::uint8_t* out, int from,
                                  int to) {
  if (to <= from) return;
  const std::size_t stride = static_cast<std::size_t>(w);
  auto row = [&](int sy) { return src + static_cast<std::size_t>(std::clamp(sy, 0, h - 1)) * stride; };
  for (int t = 1; t <= radius_; ++t) {
    before_[static_cast<std::size_t>(t - 1)] = row(y - t);
    after_[static_cast<std::size_t>(t - 1)] = row(y + t);
  }
  sums_.resize(std::max(sums_.size(), stride));
  const std::size_t r = static_cast<std::size_t>(radius_);
  blur_taps_of(level_)({row(y), before_.data(), after_.data(), k_.data() + r, r}, sums_.data(), out,
                       static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

RgbaImage gaussian_blur(const RgbaImage& image, double sigma) {
  if (!(sigma > 0)) return image;
  RgbaImage out = image;
  premultiply_in_place(out.pixels);
  blur_channels(out.pixels, out.width, out.height, 4, sigma, simd_level());
  unpremultiply_in_place(out.pixels);
  return out;
}

}  // namespace quorvel
