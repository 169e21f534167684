/*
 * Loads the HUD's glyphs and icons as grey masks, scaled once at construction, along with a letter
 * font sized to match. Glyph luminance is stretched into alpha so that the surround vanishes and
 * the stroke is solid; drawing then only tints a mask and composites it. A missing file leaves its
 * character or icon out, and lookups return null for it, but an undecodable file or a set with no
 * glyph at all throws.
 */
#include "display/hud/hud_assets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "image/composite.h"
#include "image/draw.h"
#include "image/png.h"
#include "image/resample.h"

namespace quorvel {

std::string glyph_file_name(char c) {
  return c == ':' ? "colon.png" : std::string(1, c) + ".png";
}

// Nearest-rank percentile, found by counting values instead of sorting. With 5 pixels and p = 20
// the rank is 0.8, rounded to index 1, the second smallest value. An empty image gives 0.
int percentile(const GreyImage& values, double p) {
  const std::size_t n = values.pixels.size();
  if (n == 0) return 0;
  const long long index = std::clamp<long long>(round_to_even(p / 100.0 * static_cast<double>(n - 1)), 0,
                                                static_cast<long long>(n - 1));
  std::array<std::size_t, 256> histogram{};
  for (std::uint8_t v : values.pixels) ++histogram[v];
  std::size_t seen = 0;
  for (int v = 0; v < 256; ++v) {
    seen += histogram[static_cast<std::size_t>(v)];
    // The first value whose running count passes the index is the one a sorted list would hold
    // there.
    if (seen > static_cast<std::size_t>(index)) return v;
  }
  return 255;
}

// Maps the 20th percentile to 0 and the 99th to 255, clamping outside. With 118 and 220 the factor
// is 2.5, so a luminance of 160 becomes 105.
GreyImage alpha_from_luminance(const GreyImage& luminance) {
  int lo = percentile(luminance, 20);
  int hi = percentile(luminance, 99);
  // When the stroke covers too few pixels the two percentiles can coincide; the full range is used
  // instead. An evenly grey image then comes out fully transparent.
  if (hi <= lo) {
    const auto [mn, mx] = std::minmax_element(luminance.pixels.begin(), luminance.pixels.end());
    lo = mn == luminance.pixels.end() ? 0 : *mn;
    hi = mx == luminance.pixels.end() || *mx == 0 ? 1 : *mx;
  }
  const double k = 255.0 / std::max(1, hi - lo);
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    table[static_cast<std::size_t>(v)] =
        static_cast<std::uint8_t>(std::clamp(std::trunc((v - lo) * k), 0.0, 255.0));
  }
  GreyImage out(luminance.width, luminance.height);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = table[luminance.pixels[i]];
  return out;
}

namespace {

// The luminance of a file that may be missing; a file that exists but is no image fails the build.
std::optional<GreyImage> load_grey(const AssetFolder& folder, const std::string& path) {
  std::optional<std::string> bytes = folder.read(path);
  if (!bytes) return std::nullopt;
  std::optional<GreyImage> grey = decode_grey(*bytes);
  // A damaged file must not pass for a missing one, which callers skip silently.
  if (!grey) throw std::runtime_error("cannot decode overlay_assets/" + path);
  return grey;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  return out + std::string(name);
}

}  // namespace

Assets::Assets(const AssetFolder& folder, double scale, std::string_view glyph_dir, std::string_view icon_dir,
               const std::filesystem::path& letter_font)
    : scale_(scale) {
  // Written as a negation so that NaN is refused as well.
  if (!(scale > 0) || !std::isfinite(scale)) throw std::invalid_argument("asset scale must be above 0");
  for (char c : GLYPH_CHARS) {
    std::optional<GreyImage> grey = load_grey(folder, join(glyph_dir, glyph_file_name(c)));
    if (!grey) continue;
    // Made before resizing, so the percentiles come from the file's own pixels.
    GreyImage mask = alpha_from_luminance(*grey);
    if (scale != 1.0) {
      mask = resize(mask, scaled_size(mask.width, scale), scaled_size(mask.height, scale), Filter::lanczos);
    }
    glyph_h_ = std::max(glyph_h_, mask.height);
    glyphs_.emplace(c, std::move(mask));
  }
  if (glyphs_.empty())
    throw std::runtime_error("no glyph assets in overlay_assets/" + std::string(glyph_dir));

  icon_h_ = std::max<int>(6, static_cast<int>(round_to_even(ICON_H * scale)));
  for (std::string_view key : ICON_KEYS) {
    std::optional<GreyImage> grey = load_grey(folder, join(icon_dir, std::string(key) + ".png"));
    if (!grey) continue;
    // Keeps the icon's proportions at the common height, and at least one pixel wide.
    const int w = static_cast<int>(
        std::max<long long>(1, round_to_even(static_cast<double>(grey->width) * icon_h_ / grey->height)));
    icons_.emplace(std::string(key), resize(*grey, w, icon_h_, Filter::lanczos));
  }

  // Needs the tallest glyph's scaled height, so it has to follow the glyph loop.
  const int font_px = std::max<int>(8, static_cast<int>(round_to_even(glyph_h_ * LETTER_SIZE_FACTOR)));
  font_ = Font::load(letter_font, font_px);
  if (!font_) font_ = Font::fallback(font_px);
}

const GreyImage* Assets::glyph(char c) const {
  auto found = glyphs_.find(c);
  return found == glyphs_.end() ? nullptr : &found->second;
}

const GreyImage* Assets::icon(std::string_view key) const {
  auto found = icons_.find(key);
  return found == icons_.end() ? nullptr : &found->second;
}

// Empty text is refused, as all_of alone would accept it.
bool Assets::has_glyphs(std::string_view text) const {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) { return glyphs_.count(c) != 0; });
}

int Assets::glyph_width(std::string_view text) const {
  double width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const GreyImage* g = glyph(text[i]);
    if (!g) continue;
    width += g->width;
    // Characters without a glyph add neither width nor gap. The gaps are summed unrounded and only
    // the total is rounded.
    if (i > 0) width += GLYPH_GAP * scale_;
  }
  return static_cast<int>(round_to_even(width));
}

// Draws from the last character leftwards, so the text ends at right_x whatever its width. Returns
// the x left of the first glyph drawn, with one gap already taken off, or right_x truncated if
// nothing was drawn.
int Assets::draw_glyphs(RgbaImage& destination, std::string_view text, double right_x, double top_y,
                        Rgb colour, int alpha) const {
  double x = right_x;
  for (std::size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    const GreyImage* g = glyph(c);
    if (!g) continue;
    x -= g->width;
    const double drop = c == ':' ? static_cast<double>(round_to_even(COLON_DROP * scale_)) : 0.0;
    // x keeps its fraction from glyph to glyph and only the drawing position is truncated, so
    // errors from a scaled gap do not add up.
    alpha_composite(destination, tinted(*g, colour, std::clamp(alpha, 0, 255)),
                    static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(top_y + drop)));
    x -= GLYPH_GAP * scale_;
  }
  return static_cast<int>(std::trunc(x));
}

}  // namespace quorvel
