#pragma once
// Plain 8-bit images: one grey channel, or red, green, blue and straight (not premultiplied) alpha.
// Pixels are row-major from the top-left corner; an RGBA pixel is four consecutive bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/simd.h"

namespace quorvel {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height values

  GreyImage() = default;
  GreyImage(int w, int h, std::uint8_t fill = 0);

  bool empty() const { return width <= 0 || height <= 0; }
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
  std::uint8_t at(int x, int y) const { return pixels[index(x, y)]; }
  std::uint8_t& at(int x, int y) { return pixels[index(x, y)]; }
  const std::uint8_t* row(int y) const { return pixels.data() + index(0, y); }
  std::uint8_t* row(int y) { return pixels.data() + index(0, y); }
  friend bool operator==(const GreyImage&, const GreyImage&) = default;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: r, g, b, a

  RgbaImage() = default;
  RgbaImage(int w, int h, Rgba fill = {});

  bool empty() const { return width <= 0 || height <= 0; }
  std::size_t index(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  }
  Rgba at(int x, int y) const {
    const std::uint8_t* p = pixels.data() + index(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  void set(int x, int y, Rgba c) {
    std::uint8_t* p = pixels.data() + index(x, y);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  const std::uint8_t* row(int y) const { return pixels.data() + index(0, y); }
  std::uint8_t* row(int y) { return pixels.data() + index(0, y); }
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Nearest integer, halves to the even neighbour (10.5 gives 10, 19.5 gives 20).
long long round_to_even(double value);
// The scaled-size rule: max(1, round_to_even(size * scale)).
int scaled_size(int size, double scale);

// Luminance with the ITU-R 601-2 weights (0.299 R + 0.587 G + 0.114 B), rounded to the nearest integer
// (halves to even); alpha is ignored.
std::uint8_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// luminance() of n consecutive RGBA pixels into n grey values, through the widest path this processor
// runs; the second form through the path of a given level (one simd_levels() lists), for tests.
void luminance_row(const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n);
void luminance_row(SimdLevel level, const std::uint8_t* rgba, std::uint8_t* grey, std::size_t n);
// The light of n RGBA pixels weighed: the sum of weights[i] x (38 r + 75 g + 15 b) of pixel i. Divided by
// 128 each pixel's part is its luminance() before rounding within LIGHT_ERROR. Weights 0 ... 400.
inline constexpr double LIGHT_ERROR = 0.814;
inline constexpr int LIGHT_WEIGHT_MAX = 400;
std::int64_t weighted_light_row(const std::uint8_t* rgba, const std::int16_t* weights, std::size_t n);
std::int64_t weighted_light_row(SimdLevel level, const std::uint8_t* rgba, const std::int16_t* weights,
                                std::size_t n);
GreyImage to_grey(const RgbaImage& image);
// Grey values as opaque grey pixels.
RgbaImage to_rgba(const GreyImage& image);

// The box from (left, top) included to (right, bottom) excluded. Parts of the box outside the image are
// 0 (transparent black for RGBA); a box with right <= left or bottom <= top gives an empty image.
GreyImage crop(const GreyImage& image, int left, int top, int right, int bottom);
RgbaImage crop(const RgbaImage& image, int left, int top, int right, int bottom);

// One channel of an RGBA image (0 red ... 3 alpha), and replacing it.
GreyImage channel(const RgbaImage& image, int index);
void set_channel(RgbaImage& image, int index, const GreyImage& values);

}  // namespace quorvel
