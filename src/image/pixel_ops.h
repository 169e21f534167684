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
    for (std::size_t c = 0; c < 3; ++c)
      rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127u) / 255u);
  }
}

// Fixed-point reciprocals of alpha for un-premultiplying: ((2 x 255 x c + a) x r[a]) >> 26 is exactly
// round(c x 255 / a) for every byte pair.
inline const std::array<std::uint64_t, 256>& unpremultiply_reciprocals() {
  static const auto reciprocal = [] {
    std::array<std::uint64_t, 256> r{};
    for (std::uint64_t a = 1; a < 256; ++a) r[a] = (std::uint64_t{1} << 26) / (2 * a) + 1;
    return r;
  }();
  return reciprocal;
}

// One premultiplied pixel back to straight alpha, rounded and clamped; transparent becomes transparent black.
inline void unpremultiply_pixel(std::uint8_t* p) {
  const unsigned a = p[3];
  if (a == 255) return;
  if (a == 0) {
    p[0] = p[1] = p[2] = 0;
    return;
  }
  const std::uint64_t k = unpremultiply_reciprocals()[a];
  for (std::size_t c = 0; c < 3; ++c) {
    const std::uint64_t v = ((2u * 255u * p[c] + a) * k) >> 26;
    p[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255u, v));
  }
}

// The inverse of premultiply_in_place.
inline void unpremultiply_in_place(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) unpremultiply_pixel(rgba.data() + i);
}

}  // namespace quorvel
