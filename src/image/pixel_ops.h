#pragma once
// Premultiplying and un-premultiplying RGBA bytes in place, shared by the resampling steps.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvel {

// Each colour c becomes (c * a + 127) / 255, the nearest integer to c * a / 255.
inline void premultiply_in_place(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127u) / 255u);
  }
}

// The inverse, rounded and clamped; a transparent pixel becomes transparent black.
inline void unpremultiply_in_place(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
  }
}

}  // namespace quorvel
