/*
 * Turns character coverages into a slanted clock blended over a synthetic scene, and cuts the same
 * coverages into glyph PNGs. A Face is built from a TrueType font or from glyph images, and both
 * ways measure a character's top from the baseline with y growing downwards, which draw_clock and
 * glyph_files depend on. For a test capture, paint_scene comes first because it overwrites the
 * region, draw_clock then blends ink into it, and add_grain goes last so that it covers scene and
 * clock alike. Scenes and grain are hashed from integer coordinates and a seed, so equal arguments
 * give equal pixels.
 */
#include "gamesim/font_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <stb/stb_truetype.h>

#include "image/png.h"
#include "vision/clock_reader.h"

namespace quorvel::fontclock {
namespace {

// The order is that of Face::chars, since face() uses one index for both: position 10 has to be
// the colon, where Face::of looks for it.
constexpr char CHARS[] = "0123456789:";

// Each step is reversible on 32 bits (the multipliers are odd), so different inputs keep different
// hashes. Zero maps to zero.
std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 15;
  h *= 0x2c1b3c6dU;
  h ^= h >> 12;
  h *= 0x297a2d39U;
  h ^= h >> 15;
  return h;
}
// Keeps the hash's upper 24 bits and divides by 2^24, which a double holds exactly, so the result
// reaches 0 but never 1.
double unit(std::uint32_t h) {
  return static_cast<double>(mix(h) >> 8) / 16777216.0;
}
// Negative coordinates wrap modulo 2^32 in the casts, which is well defined, so a lattice may
// extend left of or above the origin.
std::uint32_t cell_hash(long long x, long long y, std::uint32_t seed) {
  return mix(static_cast<std::uint32_t>(x) * 0x8da6b343U + static_cast<std::uint32_t>(y) * 0xd8163841U +
             seed * 0xcb1ab31fU);
}
// Clamps before narrowing: 300 becomes 255, where a bare cast would wrap it to 44.
std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Smooth value noise in [0, 1) over a lattice of `cell` pixels.
double value_noise(double x, double y, double cell, std::uint32_t seed) {
  const double fx = x / cell, fy = y / cell;
  // Floor, not truncation, keeps the fractions in [0, 1) for negative positions: x = -3 with cell
  // 10 gives fx = -0.3, ix = -1 and tx = 0.7.
  const auto ix = static_cast<long long>(std::floor(fx)), iy = static_cast<long long>(std::floor(fy));
  double tx = fx - static_cast<double>(ix), ty = fy - static_cast<double>(iy);
  // The cubic has zero slope at 0 and 1, so neighbouring cells meet without a visible crease along
  // the lattice lines.
  tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
  const double a = unit(cell_hash(ix, iy, seed)), b = unit(cell_hash(ix + 1, iy, seed));
  const double c = unit(cell_hash(ix, iy + 1, seed)), d = unit(cell_hash(ix + 1, iy + 1, seed));
  return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// Bilinear coverage at a point of a character's ink box (pixel centres at +0.5).
double sample(const Coverage& c, double x, double y) {
  // Moves pixel centres to whole numbers, so x = 0.5 reads column 0 unmixed. Coverage::at gives 0
  // outside the box, so edges fade out: x = 0 reads half of column 0.
  x -= 0.5, y -= 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  return (c.at(x0, y0) * (1 - fx) + c.at(x0 + 1, y0) * fx) * (1 - fy) +
         (c.at(x0, y0 + 1) * (1 - fx) + c.at(x0 + 1, y0 + 1) * fx) * fy;
}

// Coverage of an image in the glyph files' form, averaged over areas to `scale`.
Coverage coverage_of(const GreyImage& image, double scale) {
  Coverage c;
  // At least one pixel a side, so that a tiny scale can't produce an empty character or a division
  // by zero below.
  c.width = std::max(1, static_cast<int>(std::lround(image.width * scale)));
  c.height = std::max(1, static_cast<int>(std::lround(image.height * scale)));
  c.values.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0.0f);
  // Source pixels per output pixel, taken from the rounded size rather than from `scale`, so the
  // output boxes tile the whole image with nothing left over.
  const double sx = static_cast<double>(image.width) / c.width,
               sy = static_cast<double>(image.height) / c.height;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      double sum = 0, weight = 0;
      for (int v = static_cast<int>(std::floor(y * sy));
           v < std::min(image.height, static_cast<int>(std::ceil((y + 1) * sy))); ++v)
        for (int u = static_cast<int>(std::floor(x * sx));
             u < std::min(image.width, static_cast<int>(std::ceil((x + 1) * sx))); ++u) {
          // The part of source pixel u inside the output pixel's box. With sx = 1.5 and x = 1 the
          // box runs from 1.5 to 3, so column 1 weighs 0.5 and column 2 weighs 1.
          const double wx = std::min<double>(u + 1, (x + 1) * sx) - std::max<double>(u, x * sx);
          const double wy = std::min<double>(v + 1, (y + 1) * sy) - std::max<double>(v, y * sy);
          // Grey 128 is no coverage and 240 is full, so 184 gives 0.5. Darker than 128 counts as
          // none.
          const double cover = std::clamp((image.at(u, v) - 128.0) / 112.0, 0.0, 1.0);
          sum += wx * wy * cover;
          weight += wx * wy;
        }
      c.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
               static_cast<std::size_t>(x)] = static_cast<float>(weight > 0 ? sum / weight : 0.0);
    }
  // The image is the whole cell, so `left` stays 0. `top` is left to the caller, who knows where
  // the baseline is.
  c.advance = c.width;
  return c;
}

}  // namespace

std::optional<TrueTypeFont> TrueTypeFont::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  TrueTypeFont font;
  font.bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Used here for checking and then dropped: it keeps pointers into the font data, which would not
  // follow bytes_ when the font is copied or moved. face() therefore builds its own.
  stbtt_fontinfo info;
  const auto* data = reinterpret_cast<const unsigned char*>(font.bytes_.data());
  if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) return std::nullopt;
  // Glyph index 0 is the font's missing-character glyph, which would otherwise be drawn in place
  // of a digit.
  for (const char* c = CHARS; *c; ++c)
    if (stbtt_FindGlyphIndex(&info, *c) == 0) return std::nullopt;
  return font;
}

Face TrueTypeFont::face(double digit_height, double spacing) const {
  stbtt_fontinfo info;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
  stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0));
  // Font units with y upwards. Starting `bottom` at 0 keeps the baseline inside the measured
  // height even if no digit dips below it.
  int top = 0, bottom = 0;
  for (char d = '0'; d <= '9'; ++d) {
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&info, d, &x0, &y0, &x1, &y1);
    top = std::max(top, y1), bottom = std::min(bottom, y0);
  }
  // Fits the digits' full extent, overshoot included, to digit_height: with top 1500, bottom -20
  // and a height of 24, scale is 24 / 1520 and cap comes to about 23.7, a little less than 24.
  const auto scale = static_cast<float>(digit_height / (top - bottom));
  Face face;
  face.spacing = spacing;
  face.cap = top * static_cast<double>(scale);
  for (std::size_t i = 0; i < face.chars.size(); ++i) {
    int w = 0, h = 0, xoff = 0, yoff = 0, advance = 0, bearing = 0;
    // The offsets run from the pen and baseline to the bitmap's corner with y downwards, so they
    // fit Coverage::left and top as they are. The bitmap is allocated by stb_truetype and has to
    // be freed once copied.
    unsigned char* bitmap = stbtt_GetCodepointBitmap(&info, scale, scale, CHARS[i], &w, &h, &xoff, &yoff);
    stbtt_GetCodepointHMetrics(&info, CHARS[i], &advance, &bearing);
    Coverage& c = face.chars[i];
    c.width = w, c.height = h, c.left = xoff, c.top = yoff;
    // Left unrounded so that pens fall between pixels and rounding errors don't add up along the
    // text.
    c.advance = advance * static_cast<double>(scale);
    c.values.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t k = 0; k < c.values.size(); ++k) c.values[k] = static_cast<float>(bitmap[k] / 255.0);
    stbtt_FreeBitmap(bitmap, nullptr);
  }
  return face;
}

Face face_of_images(const std::array<GreyImage, 10>& digits, const GreyImage& colon, double scale,
                    double spacing) {
  Face face;
  face.spacing = spacing;
  for (std::size_t d = 0; d < 10; ++d) {
    face.chars[d] = coverage_of(digits[d], scale);
    face.cap = std::max(face.cap, static_cast<double>(face.chars[d].height));
  }
  // Puts each digit's bottom on the baseline. The colon's entry is still empty here and gets its
  // own top below, once `cap` is final.
  for (Coverage& c : face.chars) c.top = -c.height;
  face.chars[10] = coverage_of(colon, scale);
  // Centres the colon at half the digits' height: cap 30 and height 14 give top -22, so it spans
  // -22 to -8 around -15.
  face.chars[10].top = -(face.cap + face.chars[10].height) / 2.0;
  return face;
}

// Expects zero or more seconds, as a Face has no minus sign. 67 gives "1:07".
std::string clock_text(int seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  return buf;
}

void draw_clock(RgbaImage& region, int game_height, const Face& face, int seconds, const Ink& ink,
                const Placement& place) {
  const std::string text = clock_text(seconds);
  std::vector<double> pens;
  double pen = 0;
  for (const char c : text) {
    pens.push_back(pen);
    pen += face.of(c).advance + face.spacing;
  }
  // The last character's spacing is taken off so that ink, not a gap, ends at place.right: four
  // advances of 15 with spacing 1 put pens at 0, 16, 32 and 48, and the width is 63.
  const double width = pen - face.spacing;
  const double scale = game_height / clock_reader::REF_H;
  const double band_top = band_rows(region.height).first;
  // Region point (X, Y) shows the unslanted clock's point (X - ox, Y - oy - TILT_B (X - ox)), the baseline
  // at 0: so the digits' tops stand `drop` below the row the reader predicts, at every column.
  const double ox = place.right - width;
  // Setting v = -cap in the mapping gives Y = band_top + TILT_A * scale + drop + TILT_B * X: the
  // `ox` terms cancel, so the clock's width doesn't change its drop.
  const double oy =
      band_top + clock_reader::TILT_A * scale + place.drop + face.cap + clock_reader::TILT_B * ox;
  const double slant = clock_reader::TILT_B;
  // Two spare columns on each side leave room for the soft edges from sample(). Clamping to the
  // region cuts off a clock too wide for it.
  const int x_from = std::max(0, static_cast<int>(std::floor(ox)) - 2);
  const int x_to = std::min(region.width, static_cast<int>(std::ceil(place.right)) + 2);
  for (int y = 0; y < region.height; ++y)
    for (int x = x_from; x < x_to; ++x) {
      // Works backwards from each region pixel's centre to the unslanted clock, so the shear
      // leaves no holes and blends no pixel twice.
      const double u = x + 0.5 - ox;
      const double v = y + 0.5 - oy - slant * u;
      // Skips rows far from the text to save sampling. Ink reaching past these margins would be
      // cut off.
      if (v < -face.cap - 4 * scale - 2 || v > 8 * scale + 2) continue;
      double cover = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const Coverage& c = face.of(text[i]);
        // Neighbouring boxes may overlap, so coverages are summed, then capped at 1 to keep
        // opacity within ink.alpha.
        cover += sample(c, u - pens[i] - c.left, v - c.top);
      }
      const double a = std::min(1.0, cover) * ink.alpha;
      if (a <= 0) continue;
      std::uint8_t* p = region.pixels.data() + region.index(x, y);
      p[0] = to_byte(p[0] * (1 - a) + ink.colour.r * a);
      p[1] = to_byte(p[1] * (1 - a) + ink.colour.g * a);
      p[2] = to_byte(p[2] * (1 - a) + ink.colour.b * a);
    }
}

void paint_scene(RgbaImage& region, std::uint32_t seed, double game_scale, double shift_x, double shift_y) {
  // The scene's light: dark interiors to daylit walls, with a colour cast of its own.
  const double level = 25 + 165 * unit(seed * 3 + 1);
  // `level` lies in 25 to 190 and contrast in 30 to 100. The three noise terms together move grey
  // by at most 0.95 * contrast, and to_byte clips what leaves the byte range.
  const double contrast = 30 + 70 * unit(seed * 3 + 2);
  double cast[3];
  for (int k = 0; k < 3; ++k) cast[k] = 0.75 + 0.5 * unit(seed * 7 + static_cast<std::uint32_t>(k));
  struct Patch {
    double x, y, w, h, grey;
    bool round;
  };
  std::vector<Patch> patches;
  // Since unit() stays below 1, this gives 0 to 3 patches.
  const int n_patches = static_cast<int>(4 * unit(seed * 5 + 9));
  for (int i = 0; i < n_patches; ++i) {
    // Patches lie 17 apart in seed and draw from s to s + 5, so no two patches of a scene share a
    // draw.
    const auto s = seed * 31 + static_cast<std::uint32_t>(i) * 17;
    patches.push_back({unit(s) * region.width, unit(s + 1) * region.height,
                       (0.1 + 0.5 * unit(s + 2)) * region.width, (0.2 + 0.8 * unit(s + 3)) * region.height,
                       20 + 200 * unit(s + 4), unit(s + 5) < 0.4});
  }
  // Lattice sizes follow the game's scale, so the texture keeps its proportion to the clock at
  // different heights.
  const double coarse = 38 * game_scale, fine = 9 * game_scale, grain = 2.5 * game_scale;
  for (int y = 0; y < region.height; ++y)
    for (int x = 0; x < region.width; ++x) {
      const double gx = x + shift_x, gy = y + shift_y;
      double grey = level + contrast * (value_noise(gx, gy, coarse, seed) - 0.5) +
                    0.6 * contrast * (value_noise(gx, gy, fine, seed + 101) - 0.5) +
                    0.3 * contrast * (value_noise(gx, gy, grain, seed + 202) - 0.5);
      for (const Patch& p : patches) {
        // x and y are the patch's centre, w and h its full extent. Using the shifted position
        // makes patches pan together with the noise.
        const double px = gx - p.x, py = gy - p.y;
        const bool in = p.round ? (px * px) / (p.w * p.w / 4) + (py * py) / (p.h * p.h / 4) <= 1.0
                                : std::abs(px) <= p.w / 2 && std::abs(py) <= p.h / 2;
        // Replaces the grey instead of blending, which gives the hard edge; where patches overlap,
        // the later one wins.
        if (in) grey = p.grey + 0.3 * contrast * (value_noise(gx, gy, fine, seed + 303) - 0.5);
      }
      std::uint8_t* px = region.pixels.data() + region.index(x, y);
      for (int k = 0; k < 3; ++k) px[k] = to_byte(grey * cast[k]);
      px[3] = 255;
    }
}

void add_grain(RgbaImage& region, double sigma, std::uint32_t seed) {
  if (sigma <= 0) return;
  for (int y = 0; y < region.height; ++y)
    for (int x = 0; x < region.width; ++x) {
      std::uint8_t* p = region.pixels.data() + region.index(x, y);
      for (int k = 0; k < 3; ++k) {
        // Multiplying y by 3 gives each channel a hash row of its own, so the grain is coloured
        // rather than grey.
        const auto h = cell_hash(x, y * 3 + k, seed);
        // Three uniform draws sum to mean 1.5 and deviation 0.5, so this is roughly a normal value
        // of deviation 1, bounded at 3 either way.
        const double g = (unit(h) + unit(h + 1) + unit(h + 2) - 1.5) * 2.0;
        p[k] = to_byte(p[k] + sigma * g);
      }
    }
}

std::vector<std::pair<std::string, std::string>> glyph_files(const Face& face) {
  std::vector<std::pair<std::string, std::string>> files;
  // Resamples a character with its box at (left, top) of a w by h image, fractions included. Its
  // greys, 128 to 240, are what coverage_of turns back into 0 to 1.
  auto cut = [&](const Coverage& c, double left, double top, int w, int h) {
    GreyImage g(w, h, 128);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double cover = std::min(1.0, sample(c, x + 0.5 - left, y + 0.5 - top));
        g.at(x, y) = to_byte(128 + 112 * cover);
      }
    return g;
  };
  double below = 0;  // the digits' overshoot below the baseline
  for (std::size_t d = 0; d < 10; ++d) below = std::max(below, face.chars[d].top + face.chars[d].height);
  // One height for all files, so they share a baseline row. At most one pixel of overshoot is
  // kept: cap 23.7 with 0.3 below gives 24 rows, with 2 below 25.
  const int h = static_cast<int>(std::ceil(face.cap + std::min(below, 1.0)));
  for (std::size_t d = 0; d < 10; ++d) {
    const Coverage& c = face.chars[d];
    // The font's own advance without face.spacing, rounded because a file needs whole columns.
    const int w = static_cast<int>(std::lround(c.advance));
    files.emplace_back("glyphs/" + std::to_string(d) + ".png",
                       encode_png(cut(c, c.left, c.top + face.cap, w, h)));
  }
  // The colon's file spans its advance as the digits' do: the room the clock gives it.
  const Coverage& colon = face.chars[10];
  // At least two columns wider than the ink: a width of 4 with an advance of 5.2 gives 6.
  const int colon_w = std::max(colon.width + 2, static_cast<int>(std::lround(colon.advance)));
  const double colon_left = colon.width + 2 > colon_w ? 1.0 : colon.left;
  files.emplace_back("glyphs/colon.png",
                     encode_png(cut(colon, colon_left, colon.top + face.cap, colon_w, h)));
  return files;
}

}  // namespace quorvel::fontclock
