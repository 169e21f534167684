#pragma once
// Gaussian blur: a sampled Gaussian kernel of radius ceil(3 sigma), applied along rows then columns,
// with the edge pixels repeated beyond the border.

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "image/simd.h"

namespace quorvel {

// A sigma of 0 or less returns the image unchanged. `level` picks the instructions the sums run on (one
// simd_levels() lists); every level gives the same image.
GreyImage gaussian_blur(const GreyImage& image, double sigma, SimdLevel level = simd_level());
void gaussian_blur_in_place(GreyImage& image, double sigma);
// RGBA is blurred with premultiplied colour, so transparent pixels lend no colour to their neighbours.
RgbaImage gaussian_blur(const RgbaImage& image, double sigma);

// The grey blur's two passes over stretches of single rows, for a caller that keeps a blurred picture and
// works out again only what a change of its input reaches: radius() pixels along a row, and as many rows
// down a column. Each stretch gets the very values gaussian_blur gives there.
class GaussianPasses {
 public:
  // A sigma of 0 or less passes the values through, as gaussian_blur does.
  explicit GaussianPasses(double sigma, SimdLevel level = simd_level());
  int radius() const { return radius_; }
  // Values [from, to) of the row pass of the w values at `src` into `out`.
  void along_row(const std::uint8_t* src, int w, std::uint8_t* out, int from, int to);
  // Values [from, to) of row y of the column pass over the row-passed w x h picture at `src` into `out`.
  void down_columns(const std::uint8_t* src, int w, int h, int y, std::uint8_t* out, int from, int to);

 private:
  std::vector<std::uint16_t> k_;
  int radius_ = 0;
  SimdLevel level_;
  std::vector<std::uint16_t> sums_;
  std::vector<std::uint8_t> padded_;
  std::vector<const std::uint8_t*> before_, after_;
};

}  // namespace quorvel
