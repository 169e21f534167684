#pragma once
// Rotation about the image centre with bicubic resampling (cubic convolution, a = -0.5), keeping the
// image's size: what falls outside is cut off and the corners the rotation uncovers are transparent.

#include "image/image.h"

namespace quorvel {

// Rotates by `degrees` counter-clockwise as seen on screen; a negative angle turns clockwise (the right
// side goes down). Colour is resampled premultiplied, so no dark fringe appears along soft edges.
RgbaImage rotate(const RgbaImage& image, double degrees);

}  // namespace quorvel
