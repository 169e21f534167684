#include "display/hud/premultiply.h"

#include <cstring>

namespace quorvel {

std::vector<std::uint8_t> premultiply(const RgbaImage& image) {
  std::vector<std::uint8_t> out(image.pixels.size());
  premultiply_into(image, out.data());
  return out;
}

void premultiply_into(const RgbaImage& image, std::uint8_t* out) {
  const std::uint8_t* s = image.pixels.data();
  std::uint8_t* d = out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned a = s[i + 3];
    if (a == 0) {
      std::memset(d + i, 0, 4);
      continue;
    }
    // (v + 127) / 255 for v up to 65152, as a multiply and shift the compiler can vectorise.
    auto mul = [a](unsigned c) {
      const unsigned v = c * a + 127u;
      return static_cast<std::uint8_t>((v + (v >> 8) + 1u) >> 8);
    };
    d[i] = mul(s[i + 2]);
    d[i + 1] = mul(s[i + 1]);
    d[i + 2] = mul(s[i]);
    d[i + 3] = static_cast<std::uint8_t>(a);
  }
}

}  // namespace quorvel
