#pragma once
// Gaussian blur: a sampled Gaussian kernel of radius ceil(3 sigma), applied along rows then columns,
// with the edge pixels repeated beyond the border.

#include "image/image.h"
#include "image/simd.h"

namespace quorvel {

// A sigma of 0 or less returns the image unchanged. `level` picks the instructions the sums run on (one
// simd_levels() lists); every level gives the same image.
GreyImage gaussian_blur(const GreyImage& image, double sigma, SimdLevel level = simd_level());
void gaussian_blur_in_place(GreyImage& image, double sigma);
// RGBA is blurred with premultiplied colour, so transparent pixels lend no colour to their neighbours.
RgbaImage gaussian_blur(const RgbaImage& image, double sigma);

}  // namespace quorvel
