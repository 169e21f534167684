/*
 * Draws the clock glyphs and item icons in code and writes them as PNG files with a JSON
 * description of the glyphs. Digits start as polylines in a unit box, which digit_glyph scales to
 * pixels and strokes on a Canvas; the colon and the icons place their shapes directly in pixel
 * coordinates. write_hud_assets makes the folders first, then draws and writes one image at a
 * time, so a failure throws and leaves the earlier files in place.
 */
#include "hud_assets.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "art.h"
#include "base/json.h"
#include "image/png.h"
#include "timer/catalogue.h"

namespace quorvel::assetgen {
namespace {

constexpr double STROKE = 4.3;  // bold and condensed, like the game's clock

// Digit outlines in units of the stroke's centre-line box (0..1 across, 0..1 down). Corners are cut at
// 45 degrees (CX across, CY down) for the squarish look of a HUD clock.
constexpr double CX = 0.3, CY = 0.15;

// Each inner list is one pen stroke. A list that ends on its first point is a closed loop, which
// digit_glyph detects by exact comparison, so both points must be written with the same
// expression.
std::vector<std::vector<Point>> digit_strokes(char d) {
  switch (d) {
    case '0':
      return {
          {{CX, 0}, {1 - CX, 0}, {1, CY}, {1, 1 - CY}, {1 - CX, 1}, {CX, 1}, {0, 1 - CY}, {0, CY}, {CX, 0}}};
    case '1':
      return {{{0.18, 0.16}, {0.55, 0}, {0.55, 1}}, {{0.12, 1}, {0.95, 1}}};
    case '2':
      return {{{0, CY},
               {CX, 0},
               {1 - CX, 0},
               {1, CY},
               {1, 0.36},
               {1 - CX, 0.5},
               {CX, 0.5},
               {0, 0.64},
               {0, 1},
               {1, 1}}};
    case '3':
      return {{{0, 0},
               {1 - CX, 0},
               {1, CY},
               {1, 0.5 - CY},
               {1 - CX, 0.5},
               {1, 0.5 + CY},
               {1, 1 - CY},
               {1 - CX, 1},
               {0, 1}},
              {{0.3, 0.5}, {1 - CX, 0.5}}};
    case '4':
      return {{{0.1, 0}, {0, 0.62}, {1, 0.62}}, {{0.72, 0.28}, {0.72, 1}}};
    case '5':
      return {{{1, 0}, {0, 0}, {0, 0.46}, {1 - CX, 0.46}, {1, 0.46 + CY}, {1, 1 - CY}, {1 - CX, 1}, {0, 1}}};
    case '6':
      // A slanted stem into a square bowl, so a 6 never reads as an 8 or a 5.
      return {{{0.85, 0}, {0.12, 0.42}},
              {{0, 0.42 + CY},
               {0, 1 - CY},
               {CX, 1},
               {1 - CX, 1},
               {1, 1 - CY},
               {1, 0.42 + CY},
               {1 - CX, 0.42},
               {CX, 0.42},
               {0, 0.42 + CY}}};
    case '7':
      return {{{0, 0.2}, {0, 0}, {1, 0}, {1, 0.22}, {0.45, 0.68}, {0.45, 1}}};
    case '8':
      // The upper half is inset to 0.06..0.94 while the lower spans 0..1. The outline pinches in
      // at 0.47, and the second stroke joins those two points to form the waist.
      return {{{CX, 0},
               {1 - CX, 0},
               {0.94, CY},
               {0.94, 0.47 - CY},
               {1 - CX, 0.47},
               {1, 0.47 + CY},
               {1, 1 - CY},
               {1 - CX, 1},
               {CX, 1},
               {0, 1 - CY},
               {0, 0.47 + CY},
               {CX, 0.47},
               {0.06, 0.47 - CY},
               {0.06, CY},
               {CX, 0}},
              {{CX, 0.47}, {1 - CX, 0.47}}};
    case '9':
      // This is the 6 given a half turn: (0.85, 0) becomes (0.15, 1) and 0.42 becomes 0.58. A
      // change to one shape needs the same change in the other to keep them matched.
      return {{{0.15, 1}, {0.88, 0.58}},
              {{1, 0.58 - CY},
               {1, CY},
               {1 - CX, 0},
               {CX, 0},
               {0, CY},
               {0, 0.58 - CY},
               {CX, 0.58},
               {1 - CX, 0.58},
               {1, 0.58 - CY}}};
  }
  throw std::invalid_argument("not a digit");
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so it reaches this same throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_image(const std::filesystem::path& path, const GreyImage& image) {
  if (!write_png(path, image)) throw std::runtime_error("cannot write " + path.string());
}

// Icons are drawn 4 times the 16-pixel HUD height and reduced by the asset set, so lines stay crisp.
constexpr int ICON_ART_H = 64;

GreyImage sniper() {
  Canvas c(248, ICON_ART_H);
  c.fill_box(64, 28, 230, 34);                                                               // barrel
  c.fill_box(228, 25, 240, 37);                                                              // muzzle brake
  c.fill_polygon({{20, 24}, {118, 24}, {118, 40}, {70, 40}, {58, 52}, {44, 52}, {20, 40}});  // body and stock
  // Cuts into the body drawn just above, so it has to come after that polygon; ahead of it, the
  // fill would cover the hole again.
  c.clear_box(26, 29, 52, 36);                                                               // stock cut-out
  c.fill_box(72, 8, 132, 18);                                                                // scope
  c.fill_box(66, 6, 74, 20);
  c.fill_box(130, 6, 138, 20);
  c.fill_box(92, 18, 98, 24);                                 // scope mount
  c.fill_polygon({{88, 40}, {100, 40}, {96, 58}, {84, 58}});  // magazine
  c.stroke({{74, 40}, {74, 50}, {86, 50}}, 3);                // trigger guard
  return c.resolve(0, 235);
}

GreyImage rockets() {
  Canvas c(176, ICON_ART_H);
  c.stroke({{14, 8}, {162, 8}, {162, 38}, {14, 38}}, 5, true);  // twin-tube body
  c.fill_box(14, 21, 162, 25);                                  // the line between the tubes
  c.fill_disc({150, 16}, 5);                                    // the two muzzles
  c.fill_disc({150, 30}, 5);
  c.fill_box(40, 2, 96, 8);                                     // top sight rail
  c.fill_polygon({{70, 38}, {84, 38}, {80, 58}, {66, 58}});     // grip
  c.fill_polygon({{100, 38}, {116, 38}, {112, 52}, {98, 52}});  // fore grip
  c.fill_box(4, 12, 14, 34);                                    // back cap
  return c.resolve(0, 235);
}

GreyImage custom() {
  Canvas c(ICON_ART_H, ICON_ART_H);
  // A hexagonal badge with a bolt: the custom powerup.
  const std::vector<Point> hex = {{32, 3}, {58, 17}, {58, 47}, {32, 61}, {6, 47}, {6, 17}};
  c.stroke(hex, 5, true);
  c.fill_polygon({{36, 12}, {20, 36}, {31, 36}, {27, 53}, {45, 27}, {34, 27}, {39, 12}});
  return c.resolve(0, 235);
}

GreyImage camo() {
  Canvas c(80, ICON_ART_H);
  // A broken outline of a figure: the active camouflage.
  c.stroke({{40, 6}, {52, 10}, {54, 22}, {46, 30}, {34, 30}, {26, 22}, {28, 10}}, 4, true);  // head
  c.stroke({{12, 60}, {16, 42}, {28, 34}, {52, 34}, {64, 42}, {68, 60}}, 4);                 // shoulders
  // Gaps start at 8, 17, 26, 35, 44 and 53, each 3 pixels tall with 6 left between them. They come
  // last because a stroke drawn afterwards would close them.
  for (double y = 8; y < 62; y += 9) c.clear_box(0, y, 80, y + 3);                           // shimmer gaps
  return c.resolve(0, 235);
}

}  // namespace

GreyImage digit_glyph(char digit) {
  Canvas c(DIGIT_W, DIGIT_H);
  // Inset by half the stroke so that its outer edge, not its centre line, meets the margin of 2
  // columns and 1 row: x runs from 4.15 to 16.85 and y from 3.15 to 24.85.
  const double x0 = 2 + STROKE / 2, x1 = DIGIT_W - 2 - STROKE / 2;
  const double y0 = 1 + STROKE / 2, y1 = DIGIT_H - 1 - STROKE / 2;
  for (const std::vector<Point>& unit : digit_strokes(digit)) {
    std::vector<Point> px;
    for (const Point& p : unit) px.push_back({x0 + p.x * (x1 - x0), y0 + p.y * (y1 - y0)});
    const bool closed = px.size() > 2 && px.front().x == px.back().x && px.front().y == px.back().y;
    // stroke joins the last point to the first by itself. Treated as open, the loop would get two
    // square ends at the seam instead of a round join.
    if (closed) px.pop_back();
    c.stroke(px, STROKE, closed);
  }
  return c.resolve(GLYPH_BACKGROUND, GLYPH_STROKE);
}

GreyImage colon_glyph() {
  Canvas c(COLON_W, COLON_H);
  // The two dots leave equal margins, 1.2 at the sides and 2.5 above and below. The fractional
  // edges give soft borders: 6 of the 8 sample columns in pixel column 1 are covered, so its inner
  // rows resolve to 207.
  c.fill_box(1.2, 2.5, 5.8, 6.9);
  c.fill_box(1.2, 10.1, 5.8, 14.5);
  return c.resolve(GLYPH_BACKGROUND, GLYPH_STROKE);
}

GreyImage icon_art(std::string_view key) {
  // A new key needs a branch here and an entry in the list in write_hud_assets, which is what gets
  // its file written.
  if (key == "sniper") return sniper();
  if (key == "rockets") return rockets();
  if (key == "custom") return custom();
  if (key == "camo") return camo();
  throw std::invalid_argument("no icon art for " + std::string(key));
}

void write_hud_assets(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "glyphs");
  std::filesystem::create_directories(dir / "icons");
  for (char d = '0'; d <= '9'; ++d)
    write_image(dir / "glyphs" / (std::string(1, d) + ".png"), digit_glyph(d));
  write_image(dir / "glyphs" / "colon.png", colon_glyph());
  // Sizes and greys come from the constants used for drawing, so the description follows when they
  // change; reference_height is a separate literal.
  const Json meta = {
      {"source", "quorvel assetgen stand-ins (not captured from the game)"},
      {"reference_height", 1440},
      {"digit_size", {DIGIT_W, DIGIT_H}},
      {"colon_size", {COLON_W, COLON_H}},
      {"background", GLYPH_BACKGROUND},
      {"stroke", GLYPH_STROKE},
  };
  write_bytes(dir / "glyphs" / "meta.json", meta.dump(2) + "\n");
  for (std::string_view key : {"sniper", "rockets", "custom", "camo"}) {
    write_image(dir / "icons" / (std::string(key) + ".png"), icon_art(key));
  }
}

}  // namespace quorvel::assetgen
