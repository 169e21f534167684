#pragma once
// PNG (and any other format the decoder knows: JPEG, BMP, GIF, TGA ...) in and PNG out.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/image.h"

namespace quorvel {

// Decodes an image file's bytes; nothing when they are not an image the decoder knows. 16-bit files are
// reduced to 8 bits. decode_grey keeps a grey file's values, reduces colour with `luminance` and ignores
// alpha; decode_rgba gives a grey file grey pixels, opaque unless the file has its own alpha.
std::optional<GreyImage> decode_grey(std::string_view bytes);
std::optional<RgbaImage> decode_rgba(std::string_view bytes);

// PNG file bytes of an image (8-bit grey or 8-bit RGBA).
std::string encode_png(const GreyImage& image);
std::string encode_png(const RgbaImage& image);

// File helpers for tools and tests; the program reads its assets through an AssetFolder instead.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);
// Writes the PNG; false when the file cannot be written.
bool write_png(const std::filesystem::path& path, const GreyImage& image);
bool write_png(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace quorvel
