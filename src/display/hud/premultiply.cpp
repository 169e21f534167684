#include "display/hud/premultiply.h"

namespace quorvel {

std::vector<std::uint8_t> premultiply(const RgbaImage& image) {
  std::vector<std::uint8_t> out(image.pixels.size());
  const std::uint8_t* s = image.pixels.data();
  std::uint8_t* d = out.data();
  for (std::size_t i = 0; i < out.size(); i += 4) {
    const unsigned a = s[i + 3];
    if (a == 0) continue;  // the output starts as zeros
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
  return out;
}

}  // namespace quorvel
