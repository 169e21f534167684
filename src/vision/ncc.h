#pragma once
// Normalised cross-correlation of a template against windows of a larger matrix: the score every
// screen reader uses. The score of a window is sum((w - mean w) * (t - mean t)) divided by the product
// of the two centred norms, 0 when either norm is 0. Matrices whose values are all whole numbers in
// 0..255 (grey images) take an exact integer path: integral images give each window's sum and sum of
// squares, and the window-template product is an integer dot product; other matrices are scored
// directly from the definition. Nothing is allocated per placement.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/simd.h"
#include "vision/matrix.h"

namespace quorvel {

class NccTemplate {
 public:
  explicit NccTemplate(const Matrix& t);
  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  // True when the template is uniform (norm 0): it takes part in no match.
  bool uniform() const { return uniform_; }

 private:
  friend class NccImage;
  std::size_t rows_ = 0, cols_ = 0, stride_ = 0;
  bool integer_ = false;
  bool uniform_ = true;
  std::vector<std::int16_t> ints_;  // rows_ x stride_, zero padded to a multiple of 8 columns
  std::int64_t sum_ = 0;
  double centred_norm_scaled_ = 0;  // sqrt(N * sum t^2 - (sum t)^2), integer path
  std::vector<double> centred_;     // t - mean, for the direct path
  double norm_ = 0;                 // sqrt(sum centred^2)
};

class NccImage {
 public:
  // `level` picks the kernel of the integer path's dot products (one simd_levels() lists); every level
  // gives the same scores.
  explicit NccImage(const Matrix& image, SimdLevel level = simd_level());
  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  // The score of the window whose top-left corner is (row, col); the window must lie inside.
  double score(const NccTemplate& t, std::size_t row, std::size_t col) const;

 private:
  double score_direct(const NccTemplate& t, std::size_t row, std::size_t col) const;
  std::size_t rows_ = 0, cols_ = 0, stride_ = 0;
  bool integer_ = false;
  const Matrix* source_ = nullptr;
  std::vector<std::int16_t> ints_;  // rows_ x stride_, zero padded
  std::vector<std::int64_t> sum_;   // (rows_ + 1) x (cols_ + 1) integral of values
  std::vector<std::int64_t> sq_;    // and of their squares
  SimdLevel level_ = SimdLevel::scalar;
};

// True when every value is a whole number in 0..255.
bool is_grey_valued(const Matrix& m);

}  // namespace quorvel
