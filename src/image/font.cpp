/*
 * Turns UTF-8 text into a coverage mask with stb_truetype and writes it onto an RGBA layer in a
 * given ink. Each factory ends in make(), which checks the table directory, sets up the parser and
 * fixes scale and baseline, or returns null. Measuring and drawing both go through run(), which
 * serves finished masks from a per-font cache under a lock and calls Impl::render() on a miss.
 */
#include "image/font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <stb/stb_truetype.h>

#include "image/draw.h"
#include "image/png.h"

namespace quorvel {

extern const unsigned char FALLBACK_FONT[];
extern const std::size_t FALLBACK_FONT_SIZE;

// info keeps pointers into the bytes at data, so owned must not change once make() has initialised
// it. After that only the mutex and the cache change.
struct Font::Impl {
  std::string owned;  // the file's bytes, unless the font is the built-in one
  const unsigned char* data = nullptr;
  stbtt_fontinfo info{};
  int pixel_size = 0;
  float scale = 0;
  int baseline = 0;  // ascender line to baseline, whole pixels
  bool fallback = false;
  mutable std::mutex mutex;
  // Keyed by the exact UTF-8 bytes; std::less<> lets a string_view be looked up without building a
  // string. Shared pointers keep a run alive for its holders after the cache is cleared.
  mutable std::map<std::string, std::shared_ptr<const TextRun>, std::less<>> cache;

  TextRun render(std::string_view utf8) const;
};

namespace {

constexpr std::size_t CACHE_LIMIT = 256;

std::shared_ptr<const Font> make(std::string owned, const unsigned char* data, std::size_t size,
                                 int pixel_size, bool fallback);

}  // namespace

// A malformed sequence yields U+FFFD for its first byte and decoding resumes at the next byte. E2
// 82 41 gives U+FFFD twice, then 'A'.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a character, such as a stray continuation byte.
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1Fu) : extra == 2 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    // The last continuation byte must lie inside the text, so a sequence cut off at the end is
    // never read past it.
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Works in two passes: the first places the glyphs and finds their boxes, the second rasterises
// them into a mask sized to the union of those boxes.
TextRun Font::Impl::render(std::string_view utf8) const {
  struct Placed {
    int glyph;
    int x;        // whole-pixel pen position
    float shift;  // its fraction
    int x0, y0, x1, y1;
  };
  std::vector<Placed> placed;
  float pen = 0;
  int previous = 0;
  for (char32_t cp : decode_utf8(utf8)) {
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    // Kerning moves the pen before the glyph is placed. The first glyph, and one that follows
    // glyph 0, gets none.
    if (previous) pen += scale * static_cast<float>(stbtt_GetGlyphKernAdvance(&info, previous, glyph));
    // floor keeps the fraction in 0..1 for a negative pen too: -0.25 becomes pixel -1 with shift
    // 0.75.
    Placed p{glyph, static_cast<int>(std::floor(pen)), pen - std::floor(pen), 0, 0, 0, 0};
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, p.shift, 0, &p.x0, &p.y0, &p.x1, &p.y1);
    // Glyphs without ink, such as a space, are not drawn but still advance the pen below.
    if (p.x1 > p.x0 && p.y1 > p.y0) placed.push_back(p);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    pen += scale * static_cast<float>(advance);
    previous = glyph;
  }
  TextRun run;
  if (placed.empty()) return run;
  int left = placed[0].x + placed[0].x0, right = left, top = placed[0].y0, bottom = top;
  for (const Placed& p : placed) {
    left = std::min(left, p.x + p.x0);
    right = std::max(right, p.x + p.x1);
    top = std::min(top, p.y0);
    bottom = std::max(bottom, p.y1);
  }
  run.mask = GreyImage(right - left, bottom - top);
  run.left = left;
  // Box tops are measured from the baseline and negative above it: with baseline 12 and top -9 the
  // ink starts 3 pixels below the ascender line.
  run.top = baseline + top;
  std::vector<unsigned char> glyph_pixels;
  for (const Placed& p : placed) {
    const int w = p.x1 - p.x0, h = p.y1 - p.y0;
    glyph_pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    // Scale and shift must match those of the box query above, or the bitmap would not fit its w x
    // h buffer.
    stbtt_MakeGlyphBitmapSubpixel(&info, glyph_pixels.data(), w, h, w, scale, scale, p.shift, 0, p.glyph);
    // Overlapping glyphs keep the stronger coverage rather than adding up.
    for (int y = 0; y < h; ++y) {
      std::uint8_t* dst = run.mask.row(p.y0 - top + y) + (p.x + p.x0 - left);
      const unsigned char* src =
          glyph_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = 0; x < w; ++x) dst[x] = std::max<std::uint8_t>(dst[x], src[x]);
    }
  }
  return run;
}

namespace {

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The TrueType parser trusts the offsets it reads; check that the table directory and every table lie
// inside the bytes before handing them over.
bool tables_fit(const unsigned char* data, std::size_t size) {
  // The header takes 12 bytes with the table count in bytes 4 and 5; a 16-byte record per table
  // follows.
  if (size < 12) return false;
  const std::size_t tables = (std::size_t{data[4]} << 8) | data[5];
  if (tables == 0 || 12 + 16 * tables > size) return false;
  for (std::size_t t = 0; t < tables; ++t) {
    const unsigned char* entry = data + 12 + 16 * t;
    // 64-bit values keep the sum from wrapping: 0xFFFFFFFF + 2 would be 1 in 32 bits and pass the
    // test.
    const std::uint64_t offset = be32(entry + 8), length = be32(entry + 12);
    if (offset + length > size) return false;
  }
  return true;
}

std::shared_ptr<const Font> make(std::string owned, const unsigned char* data, std::size_t size,
                                 int pixel_size, bool fallback) {
  auto impl = std::make_unique<Font::Impl>();
  impl->owned = std::move(owned);
  // Taken after the move, because a short string holds its bytes inside the object and they change
  // address with it. Empty input leaves data null with size 0, which tables_fit() rejects before
  // reading.
  impl->data = impl->owned.empty() ? data : reinterpret_cast<const unsigned char*>(impl->owned.data());
  impl->fallback = fallback;
  impl->pixel_size = std::max(1, pixel_size);
  if (!tables_fit(impl->data, size)) return nullptr;
  const int offset = stbtt_GetFontOffsetForIndex(impl->data, 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data, offset)) return nullptr;
  // pixel_size is the em size, not the height from ascender to descender.
  impl->scale = stbtt_ScaleForMappingEmToPixels(&impl->info, static_cast<float>(impl->pixel_size));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl->info, &ascent, &descent, &gap);
  impl->baseline = static_cast<int>(std::ceil(static_cast<float>(ascent) * impl->scale));
  return std::shared_ptr<const Font>(new Font(std::move(impl)));
}

}  // namespace

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<const Font> Font::from_bytes(std::string bytes, int pixel_size) {
  // Read before the move, which may leave bytes empty.
  const std::size_t size = bytes.size();
  return make(std::move(bytes), nullptr, size, pixel_size, false);
}

std::shared_ptr<const Font> Font::load(const std::filesystem::path& path, int pixel_size) {
  std::optional<std::string> bytes = read_file_bytes(path);
  if (!bytes) return nullptr;
  return from_bytes(std::move(*bytes), pixel_size);
}

std::shared_ptr<const Font> Font::fallback(int pixel_size) {
  return make({}, FALLBACK_FONT, FALLBACK_FONT_SIZE, pixel_size, true);
}

int Font::pixel_size() const {
  return impl_->pixel_size;
}
bool Font::is_fallback() const {
  return impl_->fallback;
}

// The lock is held while rendering, so simultaneous calls for the same text render it once and the
// others wait.
std::shared_ptr<const TextRun> Font::run(std::string_view utf8) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->cache.find(utf8);
  if (found != impl_->cache.end()) return found->second;
  // A full cache is emptied whole instead of dropping single entries.
  if (impl_->cache.size() >= CACHE_LIMIT) impl_->cache.clear();
  auto run = std::make_shared<const TextRun>(impl_->render(utf8));
  impl_->cache.emplace(std::string(utf8), run);
  return run;
}

// The width is that of the ink alone, without side bearings or trailing spaces.
InkExtent Font::ink_extent(std::string_view utf8) const {
  const std::shared_ptr<const TextRun> r = run(utf8);
  return {r->mask.width, r->top};
}

// y is the ascender line, not the baseline. run.left may be negative, so ink can start left of x.
void Font::draw_text(RgbaImage& image, int x, int y, std::string_view utf8, Rgba ink) const {
  const std::shared_ptr<const TextRun> r = run(utf8);
  draw_mask(image, r->mask, x + r->left, y + r->top, ink);
}

}  // namespace quorvel
