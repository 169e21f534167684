#pragma once
// Premultiplying and un-premultiplying RGBA bytes in place, shared by the resampling steps.

#include <algorithm>
#include <array>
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

// The inverse, rounded and clamped; a transparent pixel becomes transparent black. Dividing by alpha
// is a multiply by a fixed-point reciprocal, which gives exactly round(c x 255 / a) for every byte pair.
inline void unpremultiply_in_place(std::vector<std::uint8_t>& rgba) {
  static const auto reciprocal = [] {
    std::array<std::uint64_t, 256> r{};
    for (std::uint64_t a = 1; a < 256; ++a) r[a] = (std::uint64_t{1} << 26) / (2 * a) + 1;
    return r;
  }();
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    if (a == 0) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
      continue;
    }
    const std::uint64_t k = reciprocal[a];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint64_t v = ((2u * 255u * rgba[i + c] + a) * k) >> 26;
      rgba[i + c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255u, v));
    }
  }
}

}  // namespace quorvel
