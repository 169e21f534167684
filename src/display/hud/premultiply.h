#pragma once
// The pixel bytes the layered window hands to Windows: top-down rows of width x 4 bytes, each pixel blue,
// green, red, alpha with the colours premultiplied by alpha. Without premultiplying, every anti-aliased
// edge would show a bright fringe.

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "image/simd.h"

namespace quorvel {

// Each colour c of a pixel with alpha a becomes (c x a + 127) div 255, the nearest integer.
std::vector<std::uint8_t> premultiply(const RgbaImage& image);
// The same into a caller's buffer of width x height x 4 bytes, such as the bits of the window's DIB section,
// so a frame needs no fresh buffer. `level` picks the kernel (one simd_levels() lists); every level gives
// the same bytes.
void premultiply_into(const RgbaImage& image, std::uint8_t* out, SimdLevel level = simd_level());

}  // namespace quorvel
