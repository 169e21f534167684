/*
 * Wraps stb's reader and writer so that encoded bytes become tightly packed 8-bit images and
 * images become PNG bytes. Both decoders go through one helper that checks stb's result, then turn
 * the file's own channel layout into the one they return. On the way out an empty string stands
 * for a failed encode, and the file writer turns it into false. No state here is kept between
 * calls.
 */
#include "image/png.h"

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace quorvel {
namespace {

struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};
using StbPixels = std::unique_ptr<unsigned char, StbFree>;

struct Decoded {
  StbPixels data;
  int w = 0;
  int h = 0;
  int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
};

std::optional<Decoded> decode(std::string_view bytes) {
  // stb takes the length as an int, so a longer buffer is turned away before the cast below could
  // change its size.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  Decoded d;
  // The final 0 asks for the file's own channel count, so channels is also the number of bytes
  // from one pixel to the next.
  d.data.reset(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                     static_cast<int>(bytes.size()), &d.w, &d.h, &d.channels, 0));
  if (!d.data || d.w <= 0 || d.h <= 0 || d.channels < 1 || d.channels > 4) return std::nullopt;
  return d;
}

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string encode(int w, int h, int channels, const std::uint8_t* pixels) {
  std::string out;
  if (w <= 0 || h <= 0) return out;
  stbi_write_png_to_func(append_bytes, &out, w, h, channels, pixels, w * channels);
  return out;
}

bool write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  // Tested before the open, because trunc would otherwise wipe an existing file when there is
  // nothing to put in it.
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open makes the write do nothing and leaves the stream failed, so this one test
  // reports both.
  return static_cast<bool>(file);
}

}  // namespace

std::optional<GreyImage> decode_grey(std::string_view bytes) {
  std::optional<Decoded> d = decode(bytes);
  if (!d) return std::nullopt;
  GreyImage out(d->w, d->h);
  const std::uint8_t* p = d->data.get();
  const int n = d->channels;
  for (std::uint8_t& v : out.pixels) {
    v = n < 3 ? p[0] : luminance(p[0], p[1], p[2]);
    p += n;
  }
  return out;
}

std::optional<RgbaImage> decode_rgba(std::string_view bytes) {
  std::optional<Decoded> d = decode(bytes);
  if (!d) return std::nullopt;
  RgbaImage out(d->w, d->h);
  const std::uint8_t* p = d->data.get();
  const int n = d->channels;
  std::uint8_t* q = out.pixels.data();
  const std::size_t count = static_cast<std::size_t>(d->w) * static_cast<std::size_t>(d->h);
  for (std::size_t i = 0; i < count; ++i, p += n, q += 4) {
    if (n < 3) {
      q[0] = q[1] = q[2] = p[0];
      q[3] = n == 2 ? p[1] : 255;
    } else {
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
      q[3] = n == 4 ? p[3] : 255;
    }
  }
  return out;
}

std::string encode_png(const GreyImage& image) {
  return encode(image.width, image.height, 1, image.pixels.data());
}

std::string encode_png(const RgbaImage& image) {
  return encode(image.width, image.height, 4, image.pixels.data());
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool write_png(const std::filesystem::path& path, const GreyImage& image) {
  return write_bytes(path, encode_png(image));
}

bool write_png(const std::filesystem::path& path, const RgbaImage& image) {
  return write_bytes(path, encode_png(image));
}

}  // namespace quorvel
