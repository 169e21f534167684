#pragma once
// The HUD's drawing set for one scale factor: coverage masks of the game's clock digits and colon, one
// icon per item kind, and the letter font for what the digits cannot spell. Everything is scaled once,
// when the set is built, so drawing only tints and composites.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "assets/asset_folder.h"
#include "image/font.h"
#include "image/image.h"

namespace quorvel {

inline constexpr int REF_W = 2560;
inline constexpr int REF_H = 1440;
inline constexpr int GLYPH_GAP = 3;
inline constexpr int ICON_H = 16;
inline constexpr int COLON_DROP = 6;
inline constexpr const char* LETTER_FONT = "C:\\Windows\\Fonts\\consolab.ttf";
inline constexpr double LETTER_SIZE_FACTOR = 0.92;

inline constexpr Rgb HUD_BLUE{147, 197, 239};
inline constexpr Rgb HUD_DIM{105, 141, 171};
inline constexpr Rgb HUD_WARN{255, 186, 90};
inline constexpr Rgb HUD_UP{255, 255, 255};

// The characters that have glyph files, in loading order, and the item keys that have icon files.
inline constexpr std::string_view GLYPH_CHARS = "0123456789:";
inline constexpr std::string_view ICON_KEYS[] = {"sniper", "rockets", "custom", "camo"};

// The file of a glyph inside the glyph folder: "0.png" ... "9.png", "colon.png".
std::string glyph_file_name(char c);

// Coverage from luminance: the 20th percentile and below becomes 0, the 99th and above 255.
GreyImage alpha_from_luminance(const GreyImage& luminance);
// The value at index round(p / 100 x (n - 1)) of the sorted values (halves to even), clamped; 0 for none.
int percentile(const GreyImage& values, double p);

class Assets {
 public:
  // Loads and scales the glyphs of `glyph_dir` and the icons of `icon_dir` inside the asset folder.
  // Fails with "no glyph assets in overlay_assets/<glyph_dir>" when no glyph file exists, and when a file
  // that exists cannot be decoded. The letter font falls back to the built-in one when `letter_font`
  // cannot be read.
  explicit Assets(const AssetFolder& folder, double scale = 1.0, std::string_view glyph_dir = "glyphs",
                  std::string_view icon_dir = "icons",
                  const std::filesystem::path& letter_font = LETTER_FONT);

  double scale() const { return scale_; }
  int glyph_h() const { return glyph_h_; }
  // The mask of a character or item key, or nullptr when its file was missing.
  const GreyImage* glyph(char c) const;
  const GreyImage* icon(std::string_view key) const;
  const Font& font() const { return *font_; }
  // The icon height of this scale: max(6, round(ICON_H x scale)).
  int icon_height() const { return icon_h_; }

  bool has_glyphs(std::string_view text) const;
  int glyph_width(std::string_view text) const;
  // Draws the text's glyphs right-aligned at right_x with their tops at top_y (the colon drops a little
  // lower, like the game's clock); returns the x just left of the run, one glyph gap before its left edge.
  int draw_glyphs(RgbaImage& destination, std::string_view text, double right_x, double top_y,
                  Rgb colour = HUD_BLUE, int alpha = 255) const;
  InkExtent ink_extent(std::string_view text) const { return font_->ink_extent(text); }

 private:
  double scale_ = 1.0;
  int glyph_h_ = 0;
  int icon_h_ = 0;
  std::map<char, GreyImage> glyphs_;
  std::map<std::string, GreyImage, std::less<>> icons_;
  std::shared_ptr<const Font> font_;
};

}  // namespace quorvel
