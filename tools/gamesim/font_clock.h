#pragma once
// A second way of drawing the match clock, for testing the clock learner on clocks it was not tuned to.
// It shares nothing with the simulator's clock or the reader's glyph files: digits are rasterised from
// TrueType fonts (or taken as coverage from any glyph images), laid out with the font's own advances,
// sheared pixel by pixel as the HUD's perspective slants the clock, and alpha-blended in a light ink
// over scenes of its own. Test support only: never on the product's include path.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"

namespace quorvel::fontclock {

// Coverage (0 to 1) of one character, placed against the pen: its ink box starts `left` pixels right of
// the pen and `top` pixels below the baseline (negative: above it); the pen then moves by `advance`.
struct Coverage {
  int width = 0, height = 0;
  std::vector<float> values;
  double left = 0, top = 0, advance = 0;
  float at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height
               ? 0.0f
               : values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)];
  }
};

// The clock's characters at one size: the digits '0' to '9', then ':'; `spacing` pixels are added to
// every advance (a clock's letter spacing); `cap` is how far the tallest digit's top stands above the
// baseline.
struct Face {
  std::array<Coverage, 11> chars;
  double spacing = 0;
  double cap = 0;
  const Coverage& of(char c) const { return chars[c == ':' ? 10 : static_cast<std::size_t>(c - '0')]; }
};

// A TrueType font file, rasterised with stb_truetype (no hinting) at any size.
class TrueTypeFont {
 public:
  // Nothing when the file is missing or is not a font with all ten digits and a colon.
  static std::optional<TrueTypeFont> load(const std::string& path);
  // The clock's characters at the size whose tallest digit is `digit_height` pixels tall.
  Face face(double digit_height, double spacing) const;

 private:
  std::string bytes_;
};

// The characters of glyph images in the glyph files' form (bright stroke over mid grey 128, the
// stroke's full level 240, at a 1440-high game area), brought to `scale` by averaging over areas; each
// image is its own cell, its bottom on the baseline.
Face face_of_images(const std::array<GreyImage, 10>& digits, const GreyImage& colon, double scale,
                    double spacing);

// How the clock is laid over the scene.
struct Ink {
  Rgba colour{232, 240, 255, 255};
  double alpha = 0.9;  // the stroke's opacity where the glyph covers a pixel wholly
};

// Where the clock stands in the clock region (the reader's region of the game area) of a game area
// `game_height` high: its right end at column `right` of the region, and every digit's top `drop` pixels
// below the row the reader predicts for it (negative: above).
struct Placement {
  double right = 0;
  double drop = 0;
};

// The clock text of `seconds` as the game shows it: m:ss, and mm:ss from ten minutes.
std::string clock_text(int seconds);

// Draws the clock showing `seconds` into `region` (the clock region of a game area `game_height` high),
// sheared so that each pixel's row sinks by the HUD's slant per pixel of x.
void draw_clock(RgbaImage& region, int game_height, const Face& face, int seconds, const Ink& ink,
                const Placement& place);

// Scenes behind the clock: textured colour fields of several scales with hard-edged shapes, from dark
// to bright, a different one for every seed; `shift` pans the scene (pixels of the game area).
void paint_scene(RgbaImage& region, std::uint32_t seed, double game_scale, double shift_x = 0.0,
                 double shift_y = 0.0);
// Grain on every channel, standard deviation `sigma` grey levels (a video encoder's, a capture's).
void add_grain(RgbaImage& region, double sigma, std::uint32_t seed);

// The glyph files of a face as a reader would be given them, cut from the face at the reference height:
// each digit's advance cell over the rows from the tallest digit's top to the baseline, bright stroke
// over mid grey. ("glyphs/D.png", PNG bytes) pairs, then "glyphs/colon.png".
std::vector<std::pair<std::string, std::string>> glyph_files(const Face& reference_face);

}  // namespace quorvel::fontclock
