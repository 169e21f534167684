#pragma once
// The HUD's stand-in glyph and icon files: the clock digits and colon as the game draws them at a
// 1440-pixel game area (bright stroke on an even mid grey), and light line drawings of the item icons.

#include <filesystem>
#include <string_view>

#include "image/image.h"

namespace quorvel::assetgen {

inline constexpr std::uint8_t GLYPH_BACKGROUND = 118;
inline constexpr std::uint8_t GLYPH_STROKE = 236;
inline constexpr int DIGIT_W = 21;
// 28 rows: a taller template cannot sit on its predicted row at both ends of a slanted four-digit clock.
inline constexpr int DIGIT_H = 28;
inline constexpr int COLON_W = 7;
inline constexpr int COLON_H = 17;

GreyImage digit_glyph(char digit);  // '0' ... '9'
GreyImage colon_glyph();
GreyImage icon_art(std::string_view key);  // "sniper", "rockets", "custom", "camo"

// Writes glyphs/0.png ... 9.png, glyphs/colon.png, glyphs/meta.json and icons/<key>.png under dir.
// Throws std::runtime_error when a file cannot be written.
void write_hud_assets(const std::filesystem::path& dir);

}  // namespace quorvel::assetgen
