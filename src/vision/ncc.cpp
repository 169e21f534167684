#include "vision/ncc.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quorvel {
namespace {

std::size_t padded(std::size_t cols) {
  return (cols + 7) / 8 * 8 + 8;
}

// Products of 255 * 255 summed over the window must fit the 32-bit lanes of the dot product.
constexpr std::size_t MAX_INTEGER_CELLS = 33000;

// The dot product of a window and a template. Every product is of two values in 0 ... 255, so no partial
// sum exceeds the whole, which MAX_INTEGER_CELLS keeps inside 32 bits: the vector paths sum the whole
// window in their 32-bit lanes and add the lanes once.
struct Window {
  const std::int16_t* image;
  std::size_t image_stride;
  const std::int16_t* t;
  std::size_t t_stride;
  std::size_t rows;
  std::size_t n8;  // columns, padded to eight
};

std::int64_t dot_scalar(const Window& w) {
  std::int64_t dot = 0;
  for (std::size_t r = 0; r < w.rows; ++r) {
    const std::int16_t* a = w.image + r * w.image_stride;
    const std::int16_t* b = w.t + r * w.t_stride;
    std::int32_t acc = 0;
    for (std::size_t k = 0; k < w.n8; ++k) acc += static_cast<std::int32_t>(a[k]) * b[k];
    dot += acc;
  }
  return dot;
}

#if defined(__SSE2__)
inline std::int32_t sum_lanes(__m128i acc) {
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4e));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xb1));
  return _mm_cvtsi128_si32(acc);
}

std::int64_t dot_sse2(const Window& w) {
  __m128i acc = _mm_setzero_si128();
  for (std::size_t r = 0; r < w.rows; ++r) {
    const std::int16_t* a = w.image + r * w.image_stride;
    const std::int16_t* b = w.t + r * w.t_stride;
    for (std::size_t k = 0; k < w.n8; k += 8) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(va, vb));
    }
  }
  return sum_lanes(acc);
}

// Sixteen products per step, then the last eight, so no read goes past the padded row.
__attribute__((target("avx2"))) std::int64_t dot_avx2(const Window& w) {
  __m256i acc = _mm256_setzero_si256();
  __m128i last = _mm_setzero_si128();
  for (std::size_t r = 0; r < w.rows; ++r) {
    const std::int16_t* a = w.image + r * w.image_stride;
    const std::int16_t* b = w.t + r * w.t_stride;
    std::size_t k = 0;
    for (; k + 16 <= w.n8; k += 16) {
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(va, vb));
    }
    if (k < w.n8) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      last = _mm_add_epi32(last, _mm_madd_epi16(va, vb));
    }
  }
  return sum_lanes(
      _mm_add_epi32(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)), last));
}
#endif

using Dot = std::int64_t (*)(const Window&);

Dot dot_of(SimdLevel level) {
#if defined(__SSE2__)
  if (level == SimdLevel::avx2) return dot_avx2;
  if (level == SimdLevel::sse2) return dot_sse2;
#endif
  (void)level;
  return dot_scalar;
}

}  // namespace

bool is_grey_valued(const Matrix& m) {
  for (const double v : m.values) {
    if (!(v >= 0.0 && v <= 255.0) || v != std::floor(v)) return false;
  }
  return true;
}

NccTemplate::NccTemplate(const Matrix& t) : rows_(t.rows), cols_(t.cols), stride_(padded(t.cols)) {
  const std::size_t n = t.rows * t.cols;
  if (n == 0) return;
  double mean = 0;
  for (const double v : t.values) mean += v;
  mean /= static_cast<double>(n);
  centred_.resize(n);
  double sq = 0;
  for (std::size_t i = 0; i < n; ++i) {
    centred_[i] = t.values[i] - mean;
    sq += centred_[i] * centred_[i];
  }
  norm_ = std::sqrt(sq);
  uniform_ = norm_ == 0.0;
  integer_ = n <= MAX_INTEGER_CELLS && is_grey_valued(t);
  if (integer_) {
    ints_.assign(rows_ * stride_, 0);
    std::int64_t s = 0, s2 = 0;
    for (std::size_t r = 0; r < rows_; ++r) {
      for (std::size_t c = 0; c < cols_; ++c) {
        const auto v = static_cast<std::int16_t>(t.at(r, c));
        ints_[r * stride_ + c] = v;
        s += v;
        s2 += static_cast<std::int64_t>(v) * v;
      }
    }
    sum_ = s;
    const std::int64_t var_scaled = static_cast<std::int64_t>(n) * s2 - s * s;
    centred_norm_scaled_ = std::sqrt(static_cast<double>(var_scaled));
    uniform_ = var_scaled == 0;
  }
}

NccImage::NccImage(const Matrix& image, SimdLevel level)
    : rows_(image.rows), cols_(image.cols), stride_(padded(image.cols)), source_(&image), level_(level) {
  integer_ = is_grey_valued(image);
  if (!integer_) return;
  ints_.assign(rows_ * stride_, 0);
  const std::size_t w = cols_ + 1;
  sum_.assign((rows_ + 1) * w, 0);
  sq_.assign((rows_ + 1) * w, 0);
  for (std::size_t r = 0; r < rows_; ++r) {
    std::int64_t row_sum = 0, row_sq = 0;
    for (std::size_t c = 0; c < cols_; ++c) {
      const auto v = static_cast<std::int16_t>(image.at(r, c));
      ints_[r * stride_ + c] = v;
      row_sum += v;
      row_sq += static_cast<std::int64_t>(v) * v;
      sum_[(r + 1) * w + c + 1] = sum_[r * w + c + 1] + row_sum;
      sq_[(r + 1) * w + c + 1] = sq_[r * w + c + 1] + row_sq;
    }
  }
}

double NccImage::score(const NccTemplate& t, std::size_t row, std::size_t col) const {
  if (t.uniform_) return 0.0;
  if (!integer_ || !t.integer_) return score_direct(t, row, col);
  const std::size_t w = cols_ + 1;
  const std::size_t r1 = row + t.rows_, c1 = col + t.cols_;
  const std::int64_t s = sum_[r1 * w + c1] - sum_[row * w + c1] - sum_[r1 * w + col] + sum_[row * w + col];
  const std::int64_t s2 = sq_[r1 * w + c1] - sq_[row * w + c1] - sq_[r1 * w + col] + sq_[row * w + col];
  const auto n = static_cast<std::int64_t>(t.rows_ * t.cols_);
  const std::int64_t var_scaled = n * s2 - s * s;
  if (var_scaled == 0) return 0.0;
  const std::size_t n8 = (t.cols_ + 7) / 8 * 8;
  const std::int64_t dot =
      dot_of(level_)({ints_.data() + row * stride_ + col, stride_, t.ints_.data(), t.stride_, t.rows_, n8});
  const std::int64_t numerator = n * dot - s * t.sum_;
  return static_cast<double>(numerator) /
         (std::sqrt(static_cast<double>(var_scaled)) * t.centred_norm_scaled_);
}

double NccImage::score_direct(const NccTemplate& t, std::size_t row, std::size_t col) const {
  const Matrix& m = *source_;
  const std::size_t n = t.rows_ * t.cols_;
  double mean = 0;
  for (std::size_t r = 0; r < t.rows_; ++r) {
    const double* p = m.row(row + r) + col;
    for (std::size_t c = 0; c < t.cols_; ++c) mean += p[c];
  }
  mean /= static_cast<double>(n);
  double qq = 0, qc = 0;
  for (std::size_t r = 0; r < t.rows_; ++r) {
    const double* p = m.row(row + r) + col;
    const double* tc = t.centred_.data() + r * t.cols_;
    for (std::size_t c = 0; c < t.cols_; ++c) {
      const double q = p[c] - mean;
      qq += q * q;
      qc += q * tc[c];
    }
  }
  const double d = std::sqrt(qq) * t.norm_;
  return d == 0.0 ? 0.0 : qc / d;
}

}  // namespace quorvel
