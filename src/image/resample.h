#pragma once
// Resizing with the separable convolution filters: each output pixel weighs the input pixels under a
// filter centred on it; when shrinking, the filter is widened by the shrink factor so that every input
// pixel counts. Rows are resampled first, then columns; each pass rounds and clamps to 0 ... 255.

#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"
#include "image/simd.h"

namespace quorvel {

enum class Filter {
  bilinear,  // triangle, support 1
  bicubic,   // cubic convolution with a = -0.5, support 2
  lanczos,   // Lanczos with three lobes, support 3
};

// Resizes to width x height (each at least 1). Same-size axes are copied unchanged.
GreyImage resize(const GreyImage& image, int width, int height, Filter filter);
// resize(to_grey(crop(image, left, top, right, bottom)), ...) without the grey copy: each row's grey is
// resampled as it is made. The box must lie inside the image.
GreyImage resize_luminance(const RgbaImage& image, int left, int top, int right, int bottom, int width,
                           int height, Filter filter);
// resize() of a grey image that arrives one row at a time, top to bottom: each row is shrunk across as it
// comes, so a caller that makes its rows (grey from a capture, say) never holds the whole image, and can
// feed one row to several resizers.
class GreyRowResizer {
 public:
  // `level` picks the row pass's kernel (one simd_levels() lists); every level gives the same image.
  GreyRowResizer(int width, int height, int out_width, int out_height, Filter filter,
                 SimdLevel level = simd_level());
  ~GreyRowResizer();
  GreyRowResizer(const GreyRowResizer&) = delete;
  GreyRowResizer& operator=(const GreyRowResizer&) = delete;

  // Where the next row's `width` values may be written before add_row().
  std::uint8_t* row_buffer();
  // Takes the row written into row_buffer().
  void add_row();
  // Copies `width` values and takes them.
  void add_row(const std::uint8_t* row);
  // The resized image, once all `height` rows were added (std::logic_error before).
  GreyImage finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// RGBA is resampled with premultiplied colour, so transparent pixels never bleed their colour.
RgbaImage resize(const RgbaImage& image, int width, int height, Filter filter);

// What resizing `in_size` values to `out_size` weighs each input with: its weights summed over the outputs,
// the largest sum of one output's weights (about 1), and whether any weight is negative. Each pass of
// resize() is these sums' weighted average, but for its rounding to whole values.
struct InputWeights {
  std::vector<double> per_input;
  double largest_output_sum = 0;
  bool negative = false;
};
InputWeights input_weights(int in_size, int out_size, Filter filter);

// The weight of a filter at distance x (in input pixels at unit scale); exposed for rotation and tests.
double filter_weight(Filter filter, double x);
double filter_support(Filter filter);

}  // namespace quorvel
