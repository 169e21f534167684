#include "image/image.h"

#include "image/simd.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quorvel {
namespace {

std::size_t area(int w, int h) {
  if (w < 0 || h < 0) throw std::invalid_argument("negative image size");
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

template <typename Image, int Channels>
Image crop_impl(const Image& image, int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return Image{};
  Image out(right - left, bottom - top);
  const int x0 = std::clamp(left, 0, image.width);
  const int x1 = std::clamp(right, 0, image.width);
  const int y0 = std::clamp(top, 0, image.height);
  const int y1 = std::clamp(bottom, 0, image.height);
  if (x1 <= x0) return out;
  for (int y = y0; y < y1; ++y) {
    std::copy(image.row(y) + x0 * Channels, image.row(y) + x1 * Channels,
              out.row(y - top) + (x0 - left) * Channels);
  }
  return out;
}

}  // namespace

GreyImage::GreyImage(int w, int h, std::uint8_t fill) : width(w), height(h), pixels(area(w, h), fill) {}

RgbaImage::RgbaImage(int w, int h, Rgba fill) : width(w), height(h), pixels(area(w, h) * 4) {
  if (fill == Rgba{}) return;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = fill.r, pixels[i + 1] = fill.g, pixels[i + 2] = fill.b, pixels[i + 3] = fill.a;
  }
}

long long round_to_even(double value) {
  return static_cast<long long>(std::nearbyint(value));
}

int scaled_size(int size, double scale) {
  return static_cast<int>(std::max<long long>(1, round_to_even(static_cast<double>(size) * scale)));
}

std::uint8_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Exact in thousandths; at most 255000, so the quotient fits a byte.
  const unsigned sum = 299u * r + 587u * g + 114u * b;
  unsigned q = sum / 1000u;
  const unsigned rem = sum % 1000u;
  if (rem > 500u || (rem == 500u && (q & 1u))) ++q;
  return static_cast<std::uint8_t>(q);
}

namespace {

// The grey of many pixels at once, exactly as luminance(): with t = 299 r + 587 g + 114 b + 500, the
// grey is t / 1000 rounded down, one less when that is odd and t is a whole thousand (a tie). t / 1000
// is (t / 8) / 125 in whole numbers; t / 8 stays under 2^15, so the division by 125 is a 16-bit multiply
// by 33555 keeping the top bits, 6 more shifted out: exact up to 31938 (no remainder of 125 gathers the
// error of 0.0043). Every value of t is checked against the integer rule by the tests.
constexpr int TIE_ROUNDING = 500;
constexpr short DIV125_MULTIPLIER = static_cast<short>(33555);
constexpr int DIV125_SHIFT = 6;

void luminance_row_scalar(const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) grey[i] = luminance(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
}

#if defined(__SSE2__)
// t / 8 of four pixels in 32-bit lanes, and whether t is a multiple of 8 (all ones) or not.
inline void eighths_sse2(const std::uint8_t* p, __m128i& eighth, __m128i& whole) {
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i rb =
      _mm_madd_epi16(_mm_and_si128(px, _mm_set1_epi32(0x00FF00FF)), _mm_set1_epi32((114 << 16) | 299));
  const __m128i g =
      _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xFF)), _mm_set1_epi32(587));
  const __m128i t = _mm_add_epi32(_mm_add_epi32(rb, g), _mm_set1_epi32(TIE_ROUNDING));
  eighth = _mm_srli_epi32(t, 3);
  whole = _mm_cmpeq_epi32(_mm_and_si128(t, _mm_set1_epi32(7)), _mm_setzero_si128());
}

// Eight greys in 16-bit lanes from t / 8 and the multiple-of-8 masks, packed to 16 bits.
inline __m128i grey_of_eighths_sse2(__m128i eighth, __m128i whole) {
  __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(eighth, _mm_set1_epi16(DIV125_MULTIPLIER)), DIV125_SHIFT);
  const __m128i tie = _mm_and_si128(
      whole,
      _mm_cmpeq_epi16(_mm_sub_epi16(eighth, _mm_mullo_epi16(q, _mm_set1_epi16(125))), _mm_setzero_si128()));
  return _mm_sub_epi16(q, _mm_and_si128(tie, _mm_and_si128(q, _mm_set1_epi16(1))));
}

inline void luminance_16_sse2(const std::uint8_t* rgba, std::uint8_t* grey) {
  __m128i e[4], w[4];
  for (int k = 0; k < 4; ++k) eighths_sse2(rgba + 16 * k, e[k], w[k]);
  const __m128i lo = grey_of_eighths_sse2(_mm_packs_epi32(e[0], e[1]), _mm_packs_epi32(w[0], w[1]));
  const __m128i hi = grey_of_eighths_sse2(_mm_packs_epi32(e[2], e[3]), _mm_packs_epi32(w[2], w[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(grey), _mm_packus_epi16(lo, hi));
}

// Each grey depends on its pixel alone: a row's last pixels are taken as the last whole step, overlapping
// the step before, instead of one at a time.
void luminance_row_sse2(const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n) {
  if (n < 16) return luminance_row_scalar(rgba, grey, n);
  for (std::size_t i = 0; i + 16 <= n; i += 16) luminance_16_sse2(rgba + 4 * i, grey + i);
  if (n % 16 != 0) luminance_16_sse2(rgba + 4 * (n - 16), grey + n - 16);
}

__attribute__((target("avx2"))) inline void eighths_avx2(const std::uint8_t* p, __m256i& eighth,
                                                         __m256i& whole) {
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i rb = _mm256_madd_epi16(_mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF)),
                                       _mm256_set1_epi32((114 << 16) | 299));
  const __m256i g = _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(px, 8), _mm256_set1_epi32(0xFF)),
                                      _mm256_set1_epi32(587));
  const __m256i t = _mm256_add_epi32(_mm256_add_epi32(rb, g), _mm256_set1_epi32(TIE_ROUNDING));
  eighth = _mm256_srli_epi32(t, 3);
  whole = _mm256_cmpeq_epi32(_mm256_and_si256(t, _mm256_set1_epi32(7)), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) inline __m256i grey_of_eighths_avx2(__m256i eighth, __m256i whole) {
  __m256i q =
      _mm256_srli_epi16(_mm256_mulhi_epu16(eighth, _mm256_set1_epi16(DIV125_MULTIPLIER)), DIV125_SHIFT);
  const __m256i tie = _mm256_and_si256(
      whole, _mm256_cmpeq_epi16(_mm256_sub_epi16(eighth, _mm256_mullo_epi16(q, _mm256_set1_epi16(125))),
                                _mm256_setzero_si256()));
  return _mm256_sub_epi16(q, _mm256_and_si256(tie, _mm256_and_si256(q, _mm256_set1_epi16(1))));
}

// The packs work within each 128-bit half: the four-pixel groups come out as 0 2 4 6 1 3 5 7 and are put
// back in order with one permute.
__attribute__((target("avx2"), always_inline)) inline void luminance_32_avx2(const std::uint8_t* rgba,
                                                                             std::uint8_t* grey) {
  __m256i e[4], w[4];
  for (int k = 0; k < 4; ++k) eighths_avx2(rgba + 32 * k, e[k], w[k]);
  const __m256i lo = grey_of_eighths_avx2(_mm256_packs_epi32(e[0], e[1]), _mm256_packs_epi32(w[0], w[1]));
  const __m256i hi = grey_of_eighths_avx2(_mm256_packs_epi32(e[2], e[3]), _mm256_packs_epi32(w[2], w[3]));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(grey),
      _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

__attribute__((target("avx2"))) void luminance_row_avx2(const std::uint8_t* rgba, std::uint8_t* grey,
                                                        std::size_t n) {
  if (n < 32) return luminance_row_sse2(rgba, grey, n);
  for (std::size_t i = 0; i + 32 <= n; i += 32) luminance_32_avx2(rgba + 4 * i, grey + i);
  if (n % 32 != 0) luminance_32_avx2(rgba + 4 * (n - 32), grey + n - 32);  // as in luminance_row_sse2
}
#endif

using LuminanceRow = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

LuminanceRow luminance_row_of(SimdLevel level) {
#if defined(__SSE2__)
  if (level == SimdLevel::avx2) return luminance_row_avx2;
  if (level == SimdLevel::sse2) return luminance_row_sse2;
#endif
  (void)level;
  return luminance_row_scalar;
}

// The weighed light: 38 r + 75 g + 15 b of each pixel (at most 32640, so it packs to 16 bits) times its
// weight, two pixels per multiply-add. A lane gathers at most 2 x 32640 x 400 a step, so the 32-bit sums
// go to 64 bits every LIGHT_FLUSH steps.
constexpr std::size_t LIGHT_FLUSH = 32;

std::int64_t weighted_light_row_scalar(const std::uint8_t* rgba, const std::int16_t* weights, std::size_t n) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t light = 38 * rgba[4 * i] + 75 * rgba[4 * i + 1] + 15 * rgba[4 * i + 2];
    sum += light * weights[i];
  }
  return sum;
}

#if defined(__SSE2__)
// 38 r + 15 b + 75 g of four pixels in 32-bit lanes.
inline __m128i light_sse2(const std::uint8_t* p) {
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i rb =
      _mm_madd_epi16(_mm_and_si128(px, _mm_set1_epi32(0x00FF00FF)), _mm_set1_epi32((15 << 16) | 38));
  const __m128i g = _mm_madd_epi16(_mm_srli_epi16(px, 8), _mm_set1_epi32(75));
  return _mm_add_epi32(rb, g);
}

std::int64_t weighted_light_row_sse2(const std::uint8_t* rgba, const std::int16_t* weights, std::size_t n) {
  std::int64_t sum = 0;
  std::size_t i = 0;
  while (i + 8 <= n) {
    __m128i acc = _mm_setzero_si128();
    for (std::size_t step = 0; step < LIGHT_FLUSH && i + 8 <= n; ++step, i += 8) {
      const __m128i light = _mm_packs_epi32(light_sse2(rgba + 4 * i), light_sse2(rgba + 4 * i + 16));
      acc = _mm_add_epi32(
          acc, _mm_madd_epi16(light, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i))));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    sum += std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
  }
  return sum + weighted_light_row_scalar(rgba + 4 * i, weights + i, n - i);
}

__attribute__((target("avx2"))) inline __m256i light_avx2(const std::uint8_t* p) {
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i rb = _mm256_madd_epi16(_mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF)),
                                       _mm256_set1_epi32((15 << 16) | 38));
  const __m256i g = _mm256_madd_epi16(_mm256_srli_epi16(px, 8), _mm256_set1_epi32(75));
  return _mm256_add_epi32(rb, g);
}

__attribute__((target("avx2"))) std::int64_t weighted_light_row_avx2(const std::uint8_t* rgba,
                                                                     const std::int16_t* weights,
                                                                     std::size_t n) {
  std::int64_t sum = 0;
  std::size_t i = 0;
  while (i + 16 <= n) {
    __m256i acc = _mm256_setzero_si256();
    for (std::size_t step = 0; step < LIGHT_FLUSH && i + 16 <= n; ++step, i += 16) {
      // The pack works within each 128-bit half; the permute puts the pixels back in order.
      const __m256i light = _mm256_permute4x64_epi64(
          _mm256_packs_epi32(light_avx2(rgba + 4 * i), light_avx2(rgba + 4 * i + 32)), 0xD8);
      acc = _mm256_add_epi32(
          acc, _mm256_madd_epi16(light, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i))));
    }
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    for (const std::int32_t v : lanes) sum += v;
  }
  return sum + weighted_light_row_sse2(rgba + 4 * i, weights + i, n - i);
}
#endif

using WeightedLightRow = std::int64_t (*)(const std::uint8_t*, const std::int16_t*, std::size_t);

WeightedLightRow weighted_light_row_of(SimdLevel level) {
#if defined(__SSE2__)
  if (level == SimdLevel::avx2) return weighted_light_row_avx2;
  if (level == SimdLevel::sse2) return weighted_light_row_sse2;
#endif
  (void)level;
  return weighted_light_row_scalar;
}

}  // namespace

std::int64_t weighted_light_row(const std::uint8_t* rgba, const std::int16_t* weights, std::size_t n) {
  static const WeightedLightRow row = weighted_light_row_of(simd_level());
  return row(rgba, weights, n);
}

std::int64_t weighted_light_row(SimdLevel level, const std::uint8_t* rgba, const std::int16_t* weights,
                                std::size_t n) {
  return weighted_light_row_of(level)(rgba, weights, n);
}

void luminance_row(const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n) {
  static const LuminanceRow row = luminance_row_of(simd_level());
  row(rgba, grey, n);
}

void luminance_row(SimdLevel level, const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n) {
  luminance_row_of(level)(rgba, grey, n);
}

GreyImage to_grey(const RgbaImage& image) {
  GreyImage out(image.width, image.height);
  luminance_row(image.pixels.data(), out.pixels.data(), out.pixels.size());
  return out;
}

RgbaImage to_rgba(const GreyImage& image) {
  RgbaImage out(image.width, image.height);
  std::uint8_t* p = out.pixels.data();
  for (std::uint8_t v : image.pixels) {
    p[0] = p[1] = p[2] = v;
    p[3] = 255;
    p += 4;
  }
  return out;
}

GreyImage crop(const GreyImage& image, int left, int top, int right, int bottom) {
  return crop_impl<GreyImage, 1>(image, left, top, right, bottom);
}

RgbaImage crop(const RgbaImage& image, int left, int top, int right, int bottom) {
  return crop_impl<RgbaImage, 4>(image, left, top, right, bottom);
}

GreyImage channel(const RgbaImage& image, int index) {
  if (index < 0 || index > 3) throw std::out_of_range("RGBA channel index");
  GreyImage out(image.width, image.height);
  const std::uint8_t* p = image.pixels.data() + index;
  for (std::uint8_t& v : out.pixels) {
    v = *p;
    p += 4;
  }
  return out;
}

void set_channel(RgbaImage& image, int index, const GreyImage& values) {
  if (index < 0 || index > 3) throw std::out_of_range("RGBA channel index");
  if (values.width != image.width || values.height != image.height) {
    throw std::invalid_argument("channel size differs from the image");
  }
  std::uint8_t* p = image.pixels.data() + index;
  for (std::uint8_t v : values.pixels) {
    *p = v;
    p += 4;
  }
}

}  // namespace quorvel
