#pragma once
// A dense matrix of doubles indexed by row, then column: the numeric form of grey images that the
// screen readers score, and of map fingerprints.

#include <cstddef>
#include <vector>

#include "image/image.h"

namespace quorvel {

struct Matrix {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> values;  // row-major, rows * cols

  Matrix() = default;
  Matrix(std::size_t r, std::size_t c, double fill = 0.0) : rows(r), cols(c), values(r * c, fill) {}

  double& at(std::size_t r, std::size_t c) { return values[r * cols + c]; }
  double at(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
  const double* row(std::size_t r) const { return values.data() + r * cols; }
  bool empty() const { return values.empty(); }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// A grey image's values as a matrix of its height by its width.
inline Matrix to_matrix(const GreyImage& image) {
  Matrix m(static_cast<std::size_t>(image.height), static_cast<std::size_t>(image.width));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) m.values[i] = image.pixels[i];
  return m;
}

}  // namespace quorvel
