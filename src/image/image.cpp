#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {
namespace {

std::size_t area(int w, int h) {
  if (w < 0 || h < 0) throw std::invalid_argument("negative image size");
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

template <typename Image, int Channels>
Image crop_impl(const Image& image, int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return Image{};
  Image out(right - left, bottom - top);
  const int x0 = std::clamp(left, 0, image.width);
  const int x1 = std::clamp(right, 0, image.width);
  const int y0 = std::clamp(top, 0, image.height);
  const int y1 = std::clamp(bottom, 0, image.height);
  if (x1 <= x0) return out;
  for (int y = y0; y < y1; ++y) {
    std::copy(image.row(y) + x0 * Channels, image.row(y) + x1 * Channels,
              out.row(y - top) + (x0 - left) * Channels);
  }
  return out;
}

}  // namespace

GreyImage::GreyImage(int w, int h, std::uint8_t fill) : width(w), height(h), pixels(area(w, h), fill) {}

RgbaImage::RgbaImage(int w, int h, Rgba fill) : width(w), height(h), pixels(area(w, h) * 4) {
  if (fill == Rgba{}) return;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = fill.r, pixels[i + 1] = fill.g, pixels[i + 2] = fill.b, pixels[i + 3] = fill.a;
  }
}

long long round_to_even(double value) { return static_cast<long long>(std::nearbyint(value)); }

int scaled_size(int size, double scale) {
  return static_cast<int>(std::max<long long>(1, round_to_even(static_cast<double>(size) * scale)));
}

std::uint8_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Exact in thousandths; at most 255000, so the quotient fits a byte.
  const unsigned sum = 299u * r + 587u * g + 114u * b;
  unsigned q = sum / 1000u;
  const unsigned rem = sum % 1000u;
  if (rem > 500u || (rem == 500u && (q & 1u))) ++q;
  return static_cast<std::uint8_t>(q);
}

GreyImage to_grey(const RgbaImage& image) {
  GreyImage out(image.width, image.height);
  const std::uint8_t* p = image.pixels.data();
  for (std::uint8_t& v : out.pixels) {
    v = luminance(p[0], p[1], p[2]);
    p += 4;
  }
  return out;
}

RgbaImage to_rgba(const GreyImage& image) {
  RgbaImage out(image.width, image.height);
  std::uint8_t* p = out.pixels.data();
  for (std::uint8_t v : image.pixels) {
    p[0] = p[1] = p[2] = v;
    p[3] = 255;
    p += 4;
  }
  return out;
}

GreyImage crop(const GreyImage& image, int left, int top, int right, int bottom) {
  return crop_impl<GreyImage, 1>(image, left, top, right, bottom);
}

RgbaImage crop(const RgbaImage& image, int left, int top, int right, int bottom) {
  return crop_impl<RgbaImage, 4>(image, left, top, right, bottom);
}

GreyImage channel(const RgbaImage& image, int index) {
  if (index < 0 || index > 3) throw std::out_of_range("RGBA channel index");
  GreyImage out(image.width, image.height);
  const std::uint8_t* p = image.pixels.data() + index;
  for (std::uint8_t& v : out.pixels) {
    v = *p;
    p += 4;
  }
  return out;
}

void set_channel(RgbaImage& image, int index, const GreyImage& values) {
  if (index < 0 || index > 3) throw std::out_of_range("RGBA channel index");
  if (values.width != image.width || values.height != image.height) {
    throw std::invalid_argument("channel size differs from the image");
  }
  std::uint8_t* p = image.pixels.data() + index;
  for (std::uint8_t v : values.pixels) {
    *p = v;
    p += 4;
  }
}

}  // namespace quorvel
