#include "display/hud/premultiply.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quorvel {
namespace {

// (v + 127) / 255 for v up to 65152, as a multiply and shift: (w + (w >> 8) + 1) >> 8 with w = v + 127,
// which stays inside 16 bits. A transparent pixel's colours come out 0 by the same sum.
void premultiply_scalar(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  for (std::size_t i = 0; i < n * 4; i += 4) {
    const unsigned a = s[i + 3];
    auto mul = [a](unsigned c) {
      const unsigned v = c * a + 127u;
      return static_cast<std::uint8_t>((v + (v >> 8) + 1u) >> 8);
    };
    d[i] = mul(s[i + 2]);
    d[i + 1] = mul(s[i + 1]);
    d[i + 2] = mul(s[i]);
    d[i + 3] = static_cast<std::uint8_t>(a);
  }
}

#if defined(__SSE2__)
// Each pixel as four 16-bit lanes: its colours times its alpha and its alpha times 255 (which the sum
// gives back unchanged), divided as the scalar path does, with red and blue trading places.
__m128i premultiply_lanes_sse2(__m128i px) {
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
  const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i factor =
      _mm_or_si128(_mm_andnot_si128(alpha_lane, alpha), _mm_and_si128(alpha_lane, _mm_set1_epi16(255)));
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(px, factor), _mm_set1_epi16(127));
  v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), _mm_set1_epi16(1)), 8);
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xC6), 0xC6);
}

void premultiply_sse2(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i lo = premultiply_lanes_sse2(_mm_unpacklo_epi8(px, zero));
    const __m128i hi = premultiply_lanes_sse2(_mm_unpackhi_epi8(px, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
  }
  premultiply_scalar(s + 4 * i, d + 4 * i, n - i);
}

// As premultiply_lanes_sse2, for the 16-bit lanes of four pixels already in blue, green, red, alpha order.
__attribute__((target("avx2"))) inline __m256i premultiply_lanes_avx2(__m256i px) {
  const __m256i spread = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1, 6, -1,
                                          6, -1, 6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1);
  const __m256i factor =
      _mm256_or_si256(_mm256_shuffle_epi8(px, spread), _mm256_set1_epi64x(0x00FF000000000000LL));
  const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(px, factor), _mm256_set1_epi16(127));
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), _mm256_set1_epi16(1)), 8);
}

__attribute__((target("avx2"))) void premultiply_avx2(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  // Red and blue trade places first; the multipliers are then the alpha word three times over, and 255 for
  // the alpha lane.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6,
                                         5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i)), order);
    // Pixels 0-1 and 4-5 widen in the low halves of the 128-bit lanes, 2-3 and 6-7 in the high; the
    // pack puts them back in order.
    const __m256i lo = premultiply_lanes_avx2(_mm256_unpacklo_epi8(px, zero));
    const __m256i hi = premultiply_lanes_avx2(_mm256_unpackhi_epi8(px, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_packus_epi16(lo, hi));
  }
  premultiply_sse2(s + 4 * i, d + 4 * i, n - i);
}
#endif

}  // namespace

std::vector<std::uint8_t> premultiply(const RgbaImage& image) {
  std::vector<std::uint8_t> out(image.pixels.size());
  premultiply_into(image, out.data());
  return out;
}

void premultiply_into(const RgbaImage& image, std::uint8_t* out, SimdLevel level) {
  const std::size_t n = image.pixels.size() / 4;
#if defined(__SSE2__)
  if (level == SimdLevel::avx2) return premultiply_avx2(image.pixels.data(), out, n);
  if (level == SimdLevel::sse2) return premultiply_sse2(image.pixels.data(), out, n);
#endif
  (void)level;
  premultiply_scalar(image.pixels.data(), out, n);
}

}  // namespace quorvel
