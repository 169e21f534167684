#pragma once
// TrueType text at one pixel size. Text is laid out from an origin on the font's ascender line (the left
// end of the first glyph's advance box), which is where a caller's (x, y) goes.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "image/image.h"

namespace quorvel {

// Ink box of a text drawn at the origin: width = right - left of the box, top = its top offset below
// the ascender line. Drawing at (x - width, y - top) puts the top of the ink at y and its right edge at
// x + left (left is usually 0 or 1).
struct InkExtent {
  int width = 0;
  int top = 0;
  friend bool operator==(const InkExtent&, const InkExtent&) = default;
};

// A rendered text: a coverage mask whose top-left lies at (left, top) from the origin.
struct TextRun {
  GreyImage mask;
  int left = 0;
  int top = 0;
};

class Font {
 public:
  // A font from the bytes of a TrueType file; nullptr when they are not one.
  static std::shared_ptr<const Font> from_bytes(std::string bytes, int pixel_size);
  // A font file on disk; nullptr when it cannot be opened or read.
  static std::shared_ptr<const Font> load(const std::filesystem::path& path, int pixel_size);
  // The font built into the program (DejaVu Sans Mono Bold), for when the chosen one is missing.
  static std::shared_ptr<const Font> fallback(int pixel_size);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int pixel_size() const;
  bool is_fallback() const;

  InkExtent ink_extent(std::string_view utf8) const;
  // The rendered text; runs are cached, so a HUD that redraws the same labels renders them once.
  std::shared_ptr<const TextRun> run(std::string_view utf8) const;
  // Writes the text's ink (see draw_mask) with its origin at (x, y).
  void draw_text(RgbaImage& image, int x, int y, std::string_view utf8, Rgba ink) const;

  // Built by the factories above only.
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// Code points of a UTF-8 text; a malformed byte stands for itself as U+FFFD.
std::u32string decode_utf8(std::string_view text);

}  // namespace quorvel
