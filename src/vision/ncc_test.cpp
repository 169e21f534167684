#include "vision/ncc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace quorvel {
namespace {

// The score exactly as defined: centre both, divide by both norms.
double defined_score(const Matrix& image, const Matrix& t, std::size_t row, std::size_t col) {
  const std::size_t n = t.rows * t.cols;
  double mw = 0, mt = 0;
  for (std::size_t r = 0; r < t.rows; ++r)
    for (std::size_t c = 0; c < t.cols; ++c) {
      mw += image.at(row + r, col + c);
      mt += t.at(r, c);
    }
  mw /= static_cast<double>(n);
  mt /= static_cast<double>(n);
  double ww = 0, tt = 0, wt = 0;
  for (std::size_t r = 0; r < t.rows; ++r)
    for (std::size_t c = 0; c < t.cols; ++c) {
      const double a = image.at(row + r, col + c) - mw, b = t.at(r, c) - mt;
      ww += a * a;
      tt += b * b;
      wt += a * b;
    }
  const double d = std::sqrt(ww) * std::sqrt(tt);
  return d == 0 ? 0.0 : wt / d;
}

Matrix random_matrix(std::size_t rows, std::size_t cols, std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> v(lo, hi);
  Matrix m(rows, cols);
  for (double& x : m.values) x = v(rng);
  return m;
}

TEST(Ncc, BothPathsEqualTheDefinition) {
  std::mt19937 rng(11);
  struct Case {
    std::size_t th, tw;
    int lo, hi;
  };
  static const Case cases[] = {
      {20, 12, 0, 255}, {1, 1, 0, 255}, {7, 17, 100, 104}, {30, 64, 0, 1}, {5, 9, 255, 255}};
  for (const Case& c : cases) {
    const Matrix image = random_matrix(c.th + 6, c.tw + 9, rng, c.lo, c.hi);
    const Matrix t = random_matrix(c.th, c.tw, rng, 0, 255);
    Matrix halved = image, halved_t = t;  // not whole numbers: the direct path
    for (double& x : halved.values) x = x / 2 + 0.25;
    for (double& x : halved_t.values) x = x / 2 + 0.25;
    const NccImage fast(image), slow(halved);
    const NccTemplate ft(t), st(halved_t);
    for (std::size_t r = 0; r + c.th <= image.rows; ++r) {
      for (std::size_t col = 0; col + c.tw <= image.cols; ++col) {
        const double want = defined_score(image, t, r, col);
        EXPECT_NEAR(fast.score(ft, r, col), want, 1e-12) << c.th << "x" << c.tw << " at " << r << "," << col;
        EXPECT_NEAR(slow.score(st, r, col), want, 1e-12) << c.th << "x" << c.tw << " at " << r << "," << col;
      }
    }
  }
}

TEST(Ncc, EveryKernelGivesTheScalarScores) {
  // Template widths either side of the kernels' eight and sixteen columns, windows up to the image's
  // last column and row (the reads there must stay inside the padded rows).
  std::mt19937 rng(22);
  static const std::size_t widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 33, 60};
  for (const std::size_t tw : widths) {
    const Matrix image = random_matrix(9, tw + 5, rng, 0, 255);
    const Matrix t = random_matrix(4, tw, rng, 0, 255);
    const NccTemplate prepared(t);
    const NccImage scalar(image, SimdLevel::scalar);
    for (const SimdLevel level : simd_levels()) {
      const NccImage fast(image, level);
      for (std::size_t r = 0; r + t.rows <= image.rows; ++r)
        for (std::size_t col = 0; col + tw <= image.cols; ++col) {
          const double a = fast.score(prepared, r, col), b = scalar.score(prepared, r, col);
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
              << simd_name(level) << " width " << tw << " at " << r << "," << col << ": " << a << " vs " << b;
        }
    }
  }
}

TEST(Ncc, UniformWindowsAndTemplatesScoreZero) {
  const Matrix flat(10, 10, 77.0);
  Matrix t(3, 3, 0.0);
  t.at(1, 1) = 200;
  EXPECT_EQ(NccImage(flat).score(NccTemplate(t), 2, 2), 0.0);
  EXPECT_TRUE(NccTemplate(Matrix(3, 3, 9.0)).uniform());
  EXPECT_FALSE(NccTemplate(t).uniform());
  Matrix inverse(3, 3, 200.0);
  inverse.at(1, 1) = 0;
  EXPECT_NEAR(NccImage(inverse).score(NccTemplate(t), 0, 0), -1.0, 1e-12);
}

}  // namespace
}  // namespace quorvel
