#include "image/resample.h"

#include "image/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {
namespace {

// Fixed-point weights: 8-bit values times weights of 22 fractional bits stay inside 32 bits even for the
// positive lobes of Lanczos (their sum stays well under 2).
constexpr int PRECISION_BITS = 22;

struct Coefficients {
  int taps = 0;                       // weights per output pixel
  std::vector<int> first;             // first input index of each output pixel
  std::vector<int> count;             // inputs used by each output pixel
  std::vector<std::int32_t> weights;  // taps per output pixel
};

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

Coefficients coefficients(int in_size, int out_size, Filter filter) {
  const double scale = static_cast<double>(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = filter_support(filter) * filter_scale;
  Coefficients c;
  c.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
  c.first.resize(static_cast<std::size_t>(out_size));
  c.count.resize(static_cast<std::size_t>(out_size));
  c.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(c.taps), 0);
  std::vector<double> k(static_cast<std::size_t>(c.taps));
  for (int xx = 0; xx < out_size; ++xx) {
    const double center = (xx + 0.5) * scale;
    const int xmin = std::max(0, static_cast<int>(center - support + 0.5));
    const int xmax = std::min(in_size, static_cast<int>(center + support + 0.5));
    const int n = std::min(c.taps, std::max(0, xmax - xmin));
    double total = 0;
    for (int x = 0; x < n; ++x) {
      const double w = filter_weight(filter, (x + xmin - center + 0.5) / filter_scale);
      k[static_cast<std::size_t>(x)] = w;
      total += w;
    }
    std::int32_t* out = c.weights.data() + static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.taps);
    for (int x = 0; x < n; ++x) {
      const double w = total != 0.0 ? k[static_cast<std::size_t>(x)] / total : 0.0;
      out[x] = static_cast<std::int32_t>(std::trunc(w * (1 << PRECISION_BITS) + (w < 0 ? -0.5 : 0.5)));
    }
    c.first[static_cast<std::size_t>(xx)] = xmin;
    c.count[static_cast<std::size_t>(xx)] = n;
  }
  return c;
}

// The screen readers resample the same few sizes with the same filters every frame: their weights are
// worked out once and kept (a few dozen small tables at the most).
std::shared_ptr<const Coefficients> cached_coefficients(int in_size, int out_size, Filter filter) {
  struct Entry {
    int in_size, out_size;
    Filter filter;
    std::shared_ptr<const Coefficients> c;
  };
  static std::mutex mutex;
  static std::vector<Entry> entries;  // most recently used last
  constexpr std::size_t KEEP = 32;
  std::lock_guard lock(mutex);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].in_size == in_size && entries[i].out_size == out_size && entries[i].filter == filter) {
      if (i + 1 != entries.size())
        std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i),
                    entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end());
      return entries.back().c;
    }
  }
  if (entries.size() >= KEEP) entries.erase(entries.begin());
  entries.push_back({in_size, out_size, filter,
                     std::make_shared<const Coefficients>(coefficients(in_size, out_size, filter))});
  return entries.back().c;
}

std::uint8_t clip8(std::int32_t sum) {
  const std::int32_t v = sum >> PRECISION_BITS;
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Resamples rows of interleaved channels: (w x h x ch) -> (out_w x h x ch).
std::vector<std::uint8_t> horizontal(const std::vector<std::uint8_t>& in, int w, int h, int ch, int out_w,
                                     Filter filter) {
  const std::shared_ptr<const Coefficients> kept = cached_coefficients(w, out_w, filter);
  const Coefficients& c = *kept;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(h) *
                                static_cast<std::size_t>(ch));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = in.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w * ch);
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_w * ch);
    for (int xx = 0; xx < out_w; ++xx) {
      const std::int32_t* k =
          c.weights.data() + static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.taps);
      const int x0 = c.first[static_cast<std::size_t>(xx)];
      const int n = c.count[static_cast<std::size_t>(xx)];
      for (int b = 0; b < ch; ++b) {
        std::int32_t sum = 1 << (PRECISION_BITS - 1);
        for (int x = 0; x < n; ++x) sum += src[(x0 + x) * ch + b] * k[x];
        dst[xx * ch + b] = clip8(sum);
      }
    }
  }
  return out;
}

#if defined(__SSE2__)
// The one-channel row pass, eight taps per multiply-add. A weight k splits exactly into 16-bit halves,
// k = hi x 2048 + lo with 0 <= lo < 2048, so the sum is (sum of p x hi) x 2048 + sum of p x lo, the same
// integer the plain loop gives. Taps are padded with zero weights to a multiple of eight, and the row is
// copied into a buffer with room for the reads past its end.
// `fill_row(y, row)` writes the w values of input row y.
template <typename FillRow>
std::vector<std::uint8_t> horizontal_grey(int w, int h, int out_w, Filter filter, FillRow fill_row) {
  const std::shared_ptr<const Coefficients> kept = cached_coefficients(w, out_w, filter);
  const Coefficients& c = *kept;
  const std::size_t chunks = (static_cast<std::size_t>(c.taps) + 7) / 8;
  const std::size_t padded_taps = chunks * 8;
  std::vector<std::int16_t> hi(static_cast<std::size_t>(out_w) * padded_taps), lo(hi.size());
  for (std::size_t xx = 0; xx < static_cast<std::size_t>(out_w); ++xx) {
    for (std::size_t t = 0; t < static_cast<std::size_t>(c.count[xx]); ++t) {
      const std::int32_t k = c.weights[xx * static_cast<std::size_t>(c.taps) + t];
      hi[xx * padded_taps + t] = static_cast<std::int16_t>(k >> 11);  // arithmetic shift: floor
      lo[xx * padded_taps + t] = static_cast<std::int16_t>(k & 2047);
    }
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(h));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) + padded_taps, 0);
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < h; ++y) {
    fill_row(y, row.data());
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_w);
    for (std::size_t xx = 0; xx < static_cast<std::size_t>(out_w); ++xx) {
      const std::uint8_t* src = row.data() + c.first[xx];
      const std::int16_t* kh = hi.data() + xx * padded_taps;
      const std::int16_t* kl = lo.data() + xx * padded_taps;
      __m128i acc_hi = zero, acc_lo = zero;
      for (std::size_t j = 0; j < chunks; ++j) {
        const __m128i p =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * j)), zero);
        acc_hi = _mm_add_epi32(
            acc_hi, _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kh + 8 * j))));
        acc_lo = _mm_add_epi32(
            acc_lo, _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kl + 8 * j))));
      }
      std::int32_t a[4], b[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a), acc_hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b), acc_lo);
      const std::int32_t sum =
          (1 << (PRECISION_BITS - 1)) + (a[0] + a[1] + a[2] + a[3]) * 2048 + b[0] + b[1] + b[2] + b[3];
      dst[xx] = clip8(sum);
    }
  }
  return out;
}
#endif

// Resamples columns: (w x h x ch) -> (w x out_h x ch); rows are summed whole so the loop vectorises.
std::vector<std::uint8_t> vertical(const std::vector<std::uint8_t>& in, int w, int h, int ch, int out_h,
                                   Filter filter) {
  const std::shared_ptr<const Coefficients> kept = cached_coefficients(h, out_h, filter);
  const Coefficients& c = *kept;
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(ch);
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(out_h));
  std::vector<std::int32_t> sums(stride);
  for (int yy = 0; yy < out_h; ++yy) {
    const std::int32_t* k =
        c.weights.data() + static_cast<std::size_t>(yy) * static_cast<std::size_t>(c.taps);
    const int y0 = c.first[static_cast<std::size_t>(yy)];
    const int n = c.count[static_cast<std::size_t>(yy)];
    std::fill(sums.begin(), sums.end(), 1 << (PRECISION_BITS - 1));
    for (int y = 0; y < n; ++y) {
      const std::uint8_t* src = in.data() + static_cast<std::size_t>(y0 + y) * stride;
      const std::int32_t ky = k[y];
      for (std::size_t i = 0; i < stride; ++i) sums[i] += src[i] * ky;
    }
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(yy) * stride;
    for (std::size_t i = 0; i < stride; ++i) dst[i] = clip8(sums[i]);
  }
  return out;
}

std::vector<std::uint8_t> resize_channels(std::vector<std::uint8_t> pixels, int w, int h, int ch, int out_w,
                                          int out_h, Filter filter) {
  if (w <= 0 || h <= 0) throw std::invalid_argument("cannot resize an empty image");
  if (out_w < 1 || out_h < 1) throw std::invalid_argument("resize to an empty size");
#if defined(__SSE2__)
  if (out_w != w && ch == 1) {
    pixels = horizontal_grey(w, h, out_w, filter, [&](int y, std::uint8_t* row) {
      std::copy_n(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w, row);
    });
  } else if (out_w != w) {
    pixels = horizontal(pixels, w, h, ch, out_w, filter);
  }
#else
  if (out_w != w) pixels = horizontal(pixels, w, h, ch, out_w, filter);
#endif
  if (out_h != h) pixels = vertical(pixels, out_w, h, ch, out_h, filter);
  return pixels;
}

}  // namespace

double filter_support(Filter filter) {
  switch (filter) {
    case Filter::bilinear:
      return 1.0;
    case Filter::bicubic:
      return 2.0;
    case Filter::lanczos:
      return 3.0;
  }
  return 1.0;
}

double filter_weight(Filter filter, double x) {
  switch (filter) {
    case Filter::bilinear:
      x = std::abs(x);
      return x < 1.0 ? 1.0 - x : 0.0;
    case Filter::bicubic: {
      constexpr double a = -0.5;
      x = std::abs(x);
      if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
      if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
      return 0.0;
    }
    case Filter::lanczos:
      return (x > -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
  }
  return 0.0;
}

GreyImage resize(const GreyImage& image, int width, int height, Filter filter) {
  GreyImage out;
  out.pixels = resize_channels(image.pixels, image.width, image.height, 1, width, height, filter);
  out.width = width;
  out.height = height;
  return out;
}

GreyImage resize_luminance(const RgbaImage& image, int left, int top, int right, int bottom, int width,
                           int height, Filter filter) {
  if (left < 0 || top < 0 || right > image.width || bottom > image.height || right <= left || bottom <= top) {
    throw std::invalid_argument("resize_luminance: box outside the image");
  }
  if (width < 1 || height < 1) throw std::invalid_argument("resize to an empty size");
  const int w = right - left, h = bottom - top;
  auto luminance_of = [&](int y, std::uint8_t* row) {
    luminance_row(image.row(top + y) + static_cast<std::size_t>(left) * 4, row, static_cast<std::size_t>(w));
  };
  GreyImage out;
  out.width = width;
  out.height = height;
#if defined(__SSE2__)
  if (width != w) {
    out.pixels = horizontal_grey(w, h, width, filter, luminance_of);
    if (height != h) out.pixels = vertical(out.pixels, width, h, 1, height, filter);
    return out;
  }
#endif
  GreyImage grey(w, h);
  for (int y = 0; y < h; ++y) luminance_of(y, grey.row(y));
  return resize(grey, width, height, filter);
}

RgbaImage resize(const RgbaImage& image, int width, int height, Filter filter) {
  std::vector<std::uint8_t> pm = image.pixels;
  premultiply_in_place(pm);
  RgbaImage out;
  out.pixels = resize_channels(std::move(pm), image.width, image.height, 4, width, height, filter);
  out.width = width;
  out.height = height;
  unpremultiply_in_place(out.pixels);
  return out;
}

}  // namespace quorvel
