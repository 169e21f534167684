#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void luminance_row(const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight pixels at a time, exactly as luminance(): s = 299 r + 587 g + 114 b by multiply-adds; with
  // n = s + 500, floor(n / 1000) = floor((n >> 3) / 125), and n >> 3 < 32768 divides by 125 as a 16-bit
  // multiply-high by 33555 and a shift of 6 (exact below 59074). A tie (n a multiple of 1000) that rounded
  // up to an odd value goes back down to the even one.
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_setr_epi16(299, 587, 114, 0, 299, 587, 114, 0);
  const __m128i half = _mm_set1_epi32(500);
  const __m128i seven = _mm_set1_epi32(7);
  const __m128i magic = _mm_set1_epi16(static_cast<short>(33555));
  const __m128i k125 = _mm_set1_epi16(125);
  const __m128i one = _mm_set1_epi16(1);
  // The four sums of 16 bytes (four pixels) as 32-bit lanes.
  auto sums = [&](__m128i px) {
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights);  // rg0 b0 rg1 b1
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights);  // rg2 b2 rg3 b3
    const __m128i l = _mm_shuffle_epi32(_mm_add_epi32(lo, _mm_srli_epi64(lo, 32)), 0x08);
    const __m128i h = _mm_shuffle_epi32(_mm_add_epi32(hi, _mm_srli_epi64(hi, 32)), 0x08);
    return _mm_add_epi32(_mm_unpacklo_epi64(l, h), half);
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i n0 = sums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i)));
    const __m128i n1 = sums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i + 16)));
    const __m128i m = _mm_packs_epi32(_mm_srli_epi32(n0, 3), _mm_srli_epi32(n1, 3));
    const __m128i low = _mm_packs_epi32(_mm_and_si128(n0, seven), _mm_and_si128(n1, seven));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(m, magic), 6);
    const __m128i tie =
        _mm_and_si128(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(_mm_mullo_epi16(q, k125), m));
    const __m128i v = _mm_sub_epi16(q, _mm_and_si128(tie, _mm_and_si128(q, one)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(grey + i), _mm_packus_epi16(v, zero));
  }
#endif
  for (; i < n; ++i) grey[i] = luminance(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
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
