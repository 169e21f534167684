#pragma once
// Small stand-in glyph and icon files for the HUD tests: digits 21 x 30 and a colon 7 x 17 as bright
// bars on mid grey, icons 32 x 16 light on black. Sizes, not looks, matter to the tests.

#include <string>
#include <string_view>

#include "assets/asset_folder.h"
#include "display/hud/hud_assets.h"
#include "image/png.h"

namespace quorvel::test_support {

inline GreyImage stand_in_glyph(char c) {
  const bool colon = c == ':';
  GreyImage g(colon ? 7 : 21, colon ? 17 : 30, 128);
  const int n = colon ? 2 : (c - '0') + 1;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const bool stroke =
          colon ? (y % 12 < 5 && x > 1 && x < 6) : (x > 2 && x < 18 && (y * n / g.height) % 2 == 0);
      if (stroke) g.at(x, y) = 240;
    }
  }
  return g;
}

// A folder with the glyphs of `chars` and the icons of `icon_keys`.
inline MemoryAssetFolder stand_in_folder(std::string_view chars = GLYPH_CHARS,
                                         std::initializer_list<std::string_view> icon_keys = {
                                             "sniper", "rockets", "custom", "camo"}) {
  MemoryAssetFolder folder;
  for (char c : chars) folder.add("glyphs/" + glyph_file_name(c), encode_png(stand_in_glyph(c)));
  for (std::string_view key : icon_keys) {
    GreyImage icon(32, 16, 0);
    for (int x = 2; x < 30; ++x) icon.at(x, 8) = icon.at(x, 9) = 220;
    folder.add("icons/" + std::string(key) + ".png", encode_png(icon));
  }
  return folder;
}

}  // namespace quorvel::test_support
