#pragma once
// Gaussian blur: a sampled Gaussian kernel of radius ceil(3 sigma), applied along rows then columns,
// with the edge pixels repeated beyond the border.

#include "image/image.h"

namespace quorvel {

// A sigma of 0 or less returns the image unchanged.
GreyImage gaussian_blur(const GreyImage& image, double sigma);
void gaussian_blur_in_place(GreyImage& image, double sigma);
// RGBA is blurred with premultiplied colour, so transparent pixels lend no colour to their neighbours.
RgbaImage gaussian_blur(const RgbaImage& image, double sigma);

}  // namespace quorvel
