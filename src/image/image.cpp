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
  // Sixteen pixels at a time, exactly as luminance(). s = 299 r + 587 g + 114 b comes from two multiply-
  // adds on the red-blue and green-alpha byte pairs. s and 1000 are exact floats and the division is
  // correctly rounded: a quotient that is a half (a tie) is exact, any other lies at least 0.001 from a
  // half, far more than the rounding error below 256, so converting with round-half-to-even gives the
  // integer rule's answer. That conversion follows the rounding mode, pinned here for the loop.
  if (n >= 16) {
    const unsigned mode = _mm_getcsr();
    _mm_setcsr(mode & ~0x6000u);  // round to nearest, ties to even
    const __m128i red_blue = _mm_set1_epi32(0x00FF00FF);
    const __m128i red_blue_weights = _mm_set1_epi32((114 << 16) | 299);
    const __m128i green = _mm_set1_epi32(0x000000FF);
    const __m128i green_weight = _mm_set1_epi32(587);
    const __m128 thousand = _mm_set1_ps(1000.0f);
    auto four = [&](const std::uint8_t* p) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i rb = _mm_madd_epi16(_mm_and_si128(px, red_blue), red_blue_weights);
      const __m128i g = _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(px, 8), green), green_weight);
      return _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(rb, g)), thousand));
    };
    for (; i + 16 <= n; i += 16) {
      const std::uint8_t* p = rgba + 4 * i;
      const __m128i lo = _mm_packs_epi32(four(p), four(p + 16));
      const __m128i hi = _mm_packs_epi32(four(p + 32), four(p + 48));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + i), _mm_packus_epi16(lo, hi));
    }
    _mm_setcsr(mode);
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
