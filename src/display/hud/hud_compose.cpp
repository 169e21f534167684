#include "display/hud/hud_compose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "display/strip.h"
#include "image/blur.h"
#include "image/composite.h"
#include "image/draw.h"
#include "image/rotate.h"
#include "image/row_stretches.h"

namespace quorvel {
namespace {

int rnd(double v) {
  return static_cast<int>(round_to_even(v));
}

Rgba ink(Rgb c, int alpha) {
  return {c.r, c.g, c.b, static_cast<std::uint8_t>(std::clamp(alpha, 0, 255))};
}

double clamp_fill(double f) {
  return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

// An idle column, or one with no map, is the name line alone.
bool rows_drawn(std::string_view map_id, const ComposeOptions& o) {
  return !o.idle && map_id != DOT;
}

bool hill_warns(double fill) {
  return clamp_fill(fill) <= HILL_WARN_SHARE;
}

int name_alpha(SyncState sync_state) {
  switch (sync_state) {
    case SyncState::synced:
      return 255;
    case SyncState::coasting:
      return 170;
    case SyncState::none:
      break;
  }
  return 115;
}

std::mutex default_folder_mutex;
std::shared_ptr<const AssetFolder> default_folder;

// The asset set to draw with: the caller's, or one built for the scale from the shipped folder.
const Assets& assets_for(const Assets* given, double scale, std::optional<Assets>& built) {
  if (given) return *given;
  std::shared_ptr<const AssetFolder> folder;
  {
    std::lock_guard lock(default_folder_mutex);
    folder = default_folder;
  }
  if (!folder) throw std::runtime_error("no glyph assets in overlay_assets/glyphs");
  built.emplace(*folder, scale);
  return *built;
}

// The margin that leaves room for the tilt: ceil(max(W, H) x |sin(TILT_DEG)|) + 6.
int tilt_margin(int w, int h) {
  static const double sin_tilt = std::abs(std::sin(TILT_DEG * 3.14159265358979323846 / 180.0));
  return static_cast<int>(std::ceil(std::max(w, h) * sin_tilt)) + 6;
}

// The row's colour and alpha: up beats warn; a warning row dims in the second half of the flash.
std::pair<Rgb, int> row_look(const HudRow& row, double phase) {
  if (row.up) return {HUD_UP, 255};
  if (row.warn) return {HUD_WARN, phase < 0.5 ? 255 : 120};
  return {HUD_BLUE, 255};
}

void draw_icon(RgbaImage& layer, const GreyImage& icon, Rgb colour, int alpha, int x, int y) {
  alpha_composite(layer, tinted(icon, colour, 0.92 * alpha), x, y);
}

// Layers kept per thread and cleared for each use: the HUD composes pictures of the same few sizes five
// times a second, and fresh buffers of these sizes cost more in page faults than the drawing itself.
enum class Layer { foreground, picture, work };

RgbaImage& scratch(Layer which, int w, int h) {
  thread_local RgbaImage layers[3];
  RgbaImage& layer = layers[static_cast<int>(which)];
  layer.width = w;
  layer.height = h;
  layer.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  return layer;
}

// The alpha channel of an RGBA layer, in a per-thread grey buffer.
GreyImage& alpha_of(const RgbaImage& layer) {
  thread_local GreyImage alpha;
  alpha.width = layer.width;
  alpha.height = layer.height;
  alpha.pixels.resize(static_cast<std::size_t>(layer.width) * static_cast<std::size_t>(layer.height));
  const std::uint8_t* p = layer.pixels.data();
  std::uint8_t* out = alpha.pixels.data();
  const std::size_t n = alpha.pixels.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i quarter[4];
    for (std::size_t q = 0; q < 4; ++q) {
      quarter[q] = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i + 16 * q)), 24);
    }
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_packus_epi16(_mm_packs_epi32(quarter[0], quarter[1]), _mm_packs_epi32(quarter[2], quarter[3])));
  }
#endif
  for (; i < n; ++i) out[i] = p[4 * i + 3];
  return alpha;
}

const std::array<std::uint8_t, 256>& shadow_table() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
      t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(
          std::min(255.0, std::trunc(v * static_cast<double>(SHADOW_ALPHA) / 255.0 * SHADOW_GAIN)));
    }
    return t;
  }();
  return table;
}

// Black shadow from the foreground's blurred alpha, then the foreground over it, onto the scrim.
void shadow_and_foreground(RgbaImage& image, const RgbaImage& fg, double scale) {
  GreyImage& alpha = alpha_of(fg);
  gaussian_blur_in_place(alpha, SHADOW_BLUR * scale);
  const std::array<std::uint8_t, 256>& table = shadow_table();
  RgbaImage& shadow = scratch(Layer::work, fg.width, fg.height);
  // The shadow starts transparent and no shadow is table[0]: runs of it are passed over, eight at a time.
  const std::uint8_t* a = alpha.pixels.data();
  std::uint8_t* p = shadow.pixels.data() + 3;
  const std::size_t n = alpha.pixels.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, a + i, 8);
    if (eight == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) p[4 * j] = table[a[j]];
  }
  for (; i < n; ++i) p[4 * i] = table[a[i]];
  alpha_composite(image, shadow);
  alpha_composite(image, fg);
}

// The picture of the foreground over its black shadow on a transparent image, kept per thread at each of
// the last two sizes with what it was made from. The HUD draws the same few foregrounds five times a
// second and from one to the next most of a picture is unchanged (a turning second changes a digit and a
// bar's end): the shadow at a pixel depends on the foreground's alpha within the blur's radius alone, so
// only what a changed pixel reaches is worked out again. A fresh slot is the picture of an empty
// foreground, which is transparent throughout.
struct KeptShadow {
  int w = -1, h = -1;
  double sigma = 0;
  std::uint64_t used = 0;
  std::optional<GaussianPasses> passes;
  std::vector<std::uint8_t> fg;     // the foreground drawn last
  std::vector<std::uint8_t> alpha;  // its alpha,
  std::vector<std::uint8_t> along;  // blurred along the rows,
  std::vector<std::uint8_t> cover;  // then down the columns: the shadow's coverage
  RgbaImage picture;
  RowStretches along_dirty;  // where the row pass was worked out again
  std::vector<Stretch> gathered;
};

KeptShadow& kept_shadow(int w, int h, double sigma) {
  thread_local KeptShadow slots[2];
  thread_local std::uint64_t clock = 0;
  ++clock;
  for (KeptShadow& k : slots) {
    if (k.w == w && k.h == h && k.sigma == sigma) {
      k.used = clock;
      return k;
    }
  }
  KeptShadow& k = slots[0].used <= slots[1].used ? slots[0] : slots[1];
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  k.w = w, k.h = h, k.sigma = sigma, k.used = clock;
  k.passes.emplace(sigma);
  k.fg.assign(4 * n, 0);
  k.alpha.assign(n, 0);
  k.along.assign(n, 0);
  k.cover.assign(n, 0);
  k.picture = RgbaImage(w, h);
  return k;
}

// The foreground over its shadow on a transparent image (see KeptShadow).
const RgbaImage& shadowed(const RgbaImage& fg, double scale) {
  const int w = fg.width, h = fg.height;
  KeptShadow& k = kept_shadow(w, h, SHADOW_BLUR * scale);
  if (w <= 0 || h <= 0) return k.picture;
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  const int r = k.passes->radius();

  // The pixels that changed, and the row pass again wherever they reach along their rows.
  k.along_dirty.clear();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = fg.row(y);
    std::uint8_t* old = k.fg.data() + static_cast<std::size_t>(y) * stride;
    if (std::memcmp(src, old, stride) != 0) {
      std::uint8_t* alpha = k.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      // Changes closer than the blur's width are taken as one, so that the row pass's stretches, each
      // change widened by the radius, stay apart.
      add_changes(k.along_dirty, src, old, w, 2 * r + 1);
      for (Stretch* s = k.along_dirty.filling(); s != k.along_dirty.filled(); ++s) {
        for (int x = s->from; x < s->to; ++x) alpha[x] = src[4 * x + 3];
        *s = {std::max(0, s->from - r), std::min(w, s->to + r)};
      }
      std::memcpy(old, src, stride);
      for (const Stretch* s = k.along_dirty.filling(); s != k.along_dirty.filled(); ++s) {
        k.passes->along_row(alpha, w,
                            k.along.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                            s->from, s->to);
      }
    }
    k.along_dirty.end_row();
  }

  // The column pass and the picture again wherever those reach down their columns.
  const std::array<std::uint8_t, 256>& table = shadow_table();
  for (int y = 0; y < h; ++y) {
    gather_rows(k.along_dirty, h, y - r, y + r, 0, 0, 0, w, k.gathered);
    std::uint8_t* cover = k.cover.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    const std::uint8_t* src = fg.row(y);
    std::uint8_t* out = k.picture.row(y);
    for (const Stretch s : k.gathered) {
      k.passes->down_columns(k.along.data(), w, h, y, cover, s.from, s.to);
      for (int x = s.from; x < s.to; ++x) {
        const std::uint8_t* f = src + 4 * x;
        std::uint8_t* o = out + 4 * x;
        const std::uint8_t shade = table[cover[x]];
        if (f[3] == 255 || (f[3] != 0 && shade == 0)) {
          std::memcpy(o, f, 4);
        } else if (f[3] == 0) {
          o[0] = o[1] = o[2] = 0;
          o[3] = shade;
        } else {
          const Rgba c = over({f[0], f[1], f[2], f[3]}, {0, 0, 0, shade});
          o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
        }
      }
    }
  }
  return k.picture;
}

// The upright picture: the foreground over its shadow, over the scrim when there is one.
const RgbaImage& shadowed_over_scrim(const RgbaImage& fg, int margin, int w, int h, double scale,
                                     double scrim_alpha) {
  const int alpha = static_cast<int>(std::trunc(std::clamp(scrim_alpha, 0.0, 255.0)));
  if (alpha <= 0) return shadowed(fg, scale);
  RgbaImage& image = scratch(Layer::picture, fg.width, fg.height);
  const int feather = static_cast<int>(std::ceil(SHADOW_BLUR * scale * 3)) + 6;
  RgbaImage& layer = scratch(Layer::work, image.width, image.height);
  fill_rounded_rect(layer, margin + feather, margin + feather, margin + w - 1 - feather,
                    margin + h - 1 - feather, rnd(SCRIM_RADIUS * scale),
                    {0, 0, 0, static_cast<std::uint8_t>(alpha)});
  // A black layer blurs to black: only its alpha needs the blur, and over a transparent image the
  // blurred layer is the image.
  GreyImage& blurred = alpha_of(layer);
  gaussian_blur_in_place(blurred, 7.5 * scale);
  std::uint8_t* p = image.pixels.data() + 3;
  for (std::uint8_t v : blurred.pixels) {
    *p = v;
    p += 4;
  }
  shadow_and_foreground(image, fg, scale);
  return image;
}

// Letters right-aligned at right_x with their ink starting at top.
void draw_letters_right(const Assets& a, RgbaImage& layer, std::string_view text, int right_x, int top,
                        Rgba c) {
  const InkExtent size = a.ink_extent(text);
  a.font().draw_text(layer, right_x - size.width, top - size.top, text, c);
}

// Where a vertical column's picture lies in the game area before it is turned: its top-left corner, its
// size, and the padding and tilt margin around its content.
// The same sums as compose_vertical's.
struct ColumnFrame {
  int dx = 0, dy = 0, w = 0, h = 0;
};

ColumnFrame column_frame(const Anchor& anchor, double s, std::size_t rows, bool tilt) {
  const int pad_x = rnd(PAD_X * s), pad_y = rnd(PAD_Y * s);
  const int w = rnd((anchor.right - anchor.left) * s) + 2 * pad_x;
  const int h = rnd(ROW_PITCH * s) * (static_cast<int>(rows) + 1) + 2 * pad_y;
  const int margin = tilt ? tilt_margin(w, h) : 0;
  return {rnd(anchor.left * s) - pad_x - margin, rnd(anchor.top * s) - pad_y - margin, w + 2 * margin,
          h + 2 * margin};
}

// A colour of the strip's (0xRRGGBB).
constexpr Rgb rgb(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>((c >> 8) & 0xff),
          static_cast<std::uint8_t>(c & 0xff)};
}

// The length of the UTF-8 sequence that starts with `lead`; a stray continuation byte counts as one.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The longest start of `text`, cut between characters, whose ink with `tail` after it fits `max_width`.
std::string longest_fit(const Assets& a, std::string_view text, std::string_view tail, int max_width) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < text.size(); i += sequence_length(static_cast<unsigned char>(text[i])))
    cuts.push_back(i);
  cuts.push_back(text.size());
  // Ink grows with every character of a line, so the cuts that fit form a prefix: search it.
  std::size_t lo = 0, hi = cuts.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    const std::string candidate =
        std::string(text.substr(0, std::min(cuts[mid], text.size()))) + std::string(tail);
    if (a.ink_extent(candidate).width <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return std::string(text.substr(0, std::min(cuts[lo], text.size())));
}

// A notice drawn upright on its own layer, padded and with a margin for the tilt, its lines aligned as
// `align` says (-1 left, 0 centre, 1 right). The layer's top-left goes at (x, y) of the game area, where
// the content's alignment point is `at_x` and its first line's ink starts at `top`.
struct NoticeLayer {
  RgbaImage image;
  int x = 0, y = 0;
};

NoticeLayer draw_notice(const HudNotice& notice, const Assets& a, double s, int at_x, int top, int align,
                        bool tilt) {
  const std::vector<std::string> lines = notice_lines(notice.text, a, rnd(NOTICE_MAX_W * s));
  if (lines.empty()) return {};
  const int pad_x = rnd(PAD_X * s), pad_y = rnd(PAD_Y * s);
  const int line_pitch = rnd(NOTICE_LINE_PITCH * s);
  std::vector<InkExtent> extents;
  int widest = 0;
  for (const std::string& line : lines) {
    extents.push_back(a.ink_extent(line));
    widest = std::max(widest, extents.back().width);
  }
  // Room below the last line's ink top for its descenders: the letter font's size.
  const int w = widest + 2 * pad_x;
  const int h = line_pitch * static_cast<int>(lines.size() - 1) + a.font().pixel_size() + 2 * pad_y;
  const int margin = tilt ? tilt_margin(w, h) : 0;
  // Faults in the amber the strip gives its faults; the rest in the HUD's own blue.
  const Rgb colour = notice.fault ? rgb(OV_AMBER) : HUD_BLUE;
  NoticeLayer out;
  RgbaImage& fg = scratch(Layer::foreground, w + 2 * margin, h + 2 * margin);
  const int left_x = margin + pad_x, right_x = margin + w - pad_x;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Right-aligned like the column's own letters; otherwise the ink, not the pen, starts at the edge.
    const int bearing = align > 0 ? 0 : a.font().run(lines[i])->left;
    const int x = align > 0   ? right_x - extents[i].width
                  : align < 0 ? left_x - bearing
                              : left_x + (widest - extents[i].width) / 2 - bearing;
    const int y = margin + pad_y + line_pitch * static_cast<int>(i);
    a.font().draw_text(fg, x, y - extents[i].top, lines[i], ink(colour, 255));
  }
  out.image = shadowed(fg, s);
  const int content_left = align > 0 ? at_x - widest : align < 0 ? at_x : at_x - widest / 2;
  out.x = content_left - pad_x - margin;
  out.y = top - pad_y - margin;
  return out;
}

// How a notice lines up with its anchor: under a horizontal line it is centred; beside a column it runs
// from the column's side away from the nearer screen edge.
int notice_align(const Anchor& anchor) {
  if (anchor.horizontal) return 0;
  return anchor.left + anchor.right > REF_W ? 1 : -1;
}

int notice_x(const Anchor& anchor, double s, int align) {
  const int left = rnd(anchor.left * s), right = left + rnd((anchor.right - anchor.left) * s);
  return align > 0 ? right : align < 0 ? left : (left + right) / 2;
}

// Turns an upright notice layer as if it were part of a picture turned about `pivot` (game-area
// coordinates): turned about its own centre, then moved by (I - R)(pivot - its centre).
HudImage turn_with(const NoticeLayer& layer, double pivot_x, double pivot_y) {
  const double t = -TILT_DEG * 3.14159265358979323846 / 180.0;
  const double c = std::cos(t), sn = -std::sin(t);  // screen turn: (1, 0) goes to (c, sn), right side down
  const double vx = pivot_x - (layer.x + layer.image.width / 2.0);
  const double vy = pivot_y - (layer.y + layer.image.height / 2.0);
  const double mx = vx - (c * vx - sn * vy), my = vy - (sn * vx + c * vy);
  return {rotate(layer.image, -TILT_DEG), layer.x + rnd(mx), layer.y + rnd(my)};
}

// One picture holding both, each where it goes in the game area.
HudImage merged(HudImage under, const HudImage& over) {
  if (over.image.empty()) return under;
  const int x0 = std::min(under.dx, over.dx), y0 = std::min(under.dy, over.dy);
  const int x1 = std::max(under.dx + under.image.width, over.dx + over.image.width);
  const int y1 = std::max(under.dy + under.image.height, over.dy + over.image.height);
  RgbaImage image(x1 - x0, y1 - y0);
  alpha_composite(image, under.image, under.dx - x0, under.dy - y0);
  alpha_composite(image, over.image, over.dx - x0, over.dy - y0);
  return {std::move(image), x0, y0};
}

HudImage compose_horizontal(const std::vector<HudRow>& rows, std::string_view name, const Anchor& anchor,
                            const Assets& a, const ComposeOptions& o, int name_a) {
  const double s = o.scale;
  const int col_w = rnd((anchor.right - anchor.left) * s);
  const int gh = a.glyph_h();
  const int pad_x = rnd(PAD_X * s), pad_y = rnd(PAD_Y * s);
  const InkExtent name_size = a.ink_extent(name);
  const int name_cell = name_size.width + rnd(NAME_CELL_EXTRA * s);
  const int n = static_cast<int>(rows.size());
  const int cell =
      std::max(1, static_cast<int>(std::floor(static_cast<double>(col_w - name_cell) / std::max(1, n))));
  const int w = col_w + 2 * pad_x;
  const int h = gh + rnd(8 * s) + 2 * pad_y;
  RgbaImage& fg = scratch(Layer::foreground, w, h);
  const int y0 = pad_y;
  a.font().draw_text(fg, pad_x, y0 - name_size.top, name, ink(HUD_BLUE, name_a));
  for (int i = 0; i < n; ++i) {
    const HudRow& row = rows[static_cast<std::size_t>(i)];
    const int cx = pad_x + name_cell + cell * i;
    const auto [colour, alpha] = row_look(row, o.phase);
    int ix = cx;
    if (const GreyImage* icon = a.icon(row.key)) {
      draw_icon(fg, *icon, colour, alpha, ix, y0 + static_cast<int>(std::floor((gh - icon->height) / 2.0)));
      ix += icon->width + rnd(ICON_GAP * s);
    }
    if (a.has_glyphs(row.value)) {
      a.draw_glyphs(fg, row.value, ix + a.glyph_width(row.value), y0, colour, alpha);
    } else {
      const InkExtent vs = a.ink_extent(row.value);
      a.font().draw_text(fg, ix, y0 - vs.top, row.value, ink(colour, alpha));
    }
    const int by = y0 + gh + rnd(BAR_TOP_GAP * s);
    const int bh = std::max(2, rnd(BAR_H * s));
    const int bx1 = cx + cell - rnd(BAR_END_INSET * s);
    fill_rect(fg, cx, by, bx1, by + bh - 1, ink(colour, 60));
    const BarDrawn bar = bar_drawn(bx1 - cx, row.fill);
    if (bar.filled >= 0) fill_rect(fg, cx, by, cx + bar.filled, by + bh - 1, ink(colour, alpha));
    if (o.bars) o.bars->push_back(bar);
  }
  return {shadowed_over_scrim(fg, 0, w, h, s, o.scrim_alpha), rnd(anchor.left * s) - pad_x,
          rnd(anchor.top * s) - pad_y};
}

}  // namespace

std::optional<SyncState> sync_state_named(std::string_view word) {
  if (word == "synced") return SyncState::synced;
  if (word == "coasting") return SyncState::coasting;
  if (word == "none") return SyncState::none;
  return std::nullopt;
}

const Anchor* find_anchor(std::string_view key) {
  for (const Anchor& a : ANCHORS) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

std::string map_name(std::string_view map_id) {
  if (map_id == DOT) return std::string(DOT);
  return to_upper_ascii(map_id);
}

std::vector<HudRow> rows_for(const ModelSnapshot& snapshot) {
  std::vector<HudRow> rows;
  for (std::size_t i = 0; i < snapshot.items.size() && i < snapshot.views.size(); ++i) {
    const ItemView& v = snapshot.views[i];
    const double span = v.span == 0 || std::isnan(v.span) ? 1.0 : v.span;
    const double rem = std::isnan(v.rem) ? 0.0 : std::max(0.0, v.rem);
    HudRow row;
    row.key = snapshot.items[i].def.key;
    row.up = v.up;
    if (v.up) {
      row.value = "UP";
      row.fill = 1.0;
      row.warn = false;
    } else {
      row.value = fmt(rem);
      row.fill = 1.0 - std::min(1.0, rem / span);
      row.warn = rem <= WARN_AT;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<HudRow> rows_for(const TimerModel& model) {
  return rows_for(model.snapshot());
}

void set_default_asset_folder(std::shared_ptr<const AssetFolder> folder) {
  std::lock_guard lock(default_folder_mutex);
  default_folder = std::move(folder);
}

namespace {

HudImage compose_vertical(const std::vector<HudRow>& rows, std::string_view name, const Anchor* anchor,
                          const Assets& a, const ComposeOptions& o, int name_a) {
  const double s = o.scale;
  const int col_w = rnd((anchor->right - anchor->left) * s);
  const int pitch = rnd(ROW_PITCH * s);
  const int gh = a.glyph_h();
  const int pad_x = rnd(PAD_X * s), pad_y = rnd(PAD_Y * s);
  const int w = col_w + 2 * pad_x;
  const int h = pitch * (static_cast<int>(rows.size()) + 1) + 2 * pad_y;
  const int margin = o.tilt ? tilt_margin(w, h) : 0;
  RgbaImage& fg = scratch(Layer::foreground, w + 2 * margin, h + 2 * margin);
  const int y0 = margin + pad_y, left_x = margin + pad_x, right_x = margin + w - pad_x;
  const InkExtent name_size = a.ink_extent(name);
  a.font().draw_text(fg, right_x - name_size.width, y0 - name_size.top, name, ink(HUD_BLUE, name_a));
  if (o.sync_state == SyncState::none) {
    const int r = std::max(2, rnd(DOT_RADIUS * s));
    fill_circle(fg, right_x - name_size.width - rnd(DOT_OFFSET * s), y0 + gh / 2, r, ink(HUD_DIM, 210));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HudRow& row = rows[i];
    const int ry = y0 + pitch * static_cast<int>(i + 1);
    const auto [colour, alpha] = row_look(row, o.phase);
    int vx = 0;
    if (a.has_glyphs(row.value)) {
      vx = a.draw_glyphs(fg, row.value, right_x, ry, colour, alpha);
    } else {
      const InkExtent vs = a.ink_extent(row.value);
      vx = right_x - vs.width;
      a.font().draw_text(fg, vx, ry - vs.top, row.value, ink(colour, alpha));
    }
    int bar_left = left_x;
    if (const GreyImage* icon = a.icon(row.key)) {
      const int ix = vx - rnd(ICON_GAP * s) - icon->width;
      draw_icon(fg, *icon, colour, alpha, ix, ry + static_cast<int>(std::floor((gh - icon->height) / 2.0)));
      bar_left = std::min(bar_left, ix);
    }
    const int by = ry + gh + rnd(BAR_TOP_GAP * s);
    const int bh = std::max(2, rnd(BAR_H * s));
    fill_rect(fg, bar_left, by, right_x - 1, by + bh - 1, ink(colour, 60));
    const BarDrawn bar = bar_drawn(right_x - 1 - bar_left, row.fill);
    if (bar.filled >= 0) fill_rect(fg, bar_left, by, bar_left + bar.filled, by + bh - 1, ink(colour, alpha));
    if (o.bars) o.bars->push_back(bar);
  }
  const RgbaImage& upright = shadowed_over_scrim(fg, margin, w, h, s, o.scrim_alpha);
  return {o.tilt ? rotate(upright, -TILT_DEG) : upright, rnd(anchor->left * s) - pad_x - margin,
          rnd(anchor->top * s) - pad_y - margin};
}

// The notice under a column of `rows` rows, or alone where the column would stand, turned with it.
HudImage place_notice(const HudNotice& notice, const Anchor& anchor, const Assets& a, const ComposeOptions& o,
                      std::size_t rows, bool alone) {
  const double s = o.scale;
  const int align = notice_align(anchor);
  const int pitch = rnd(ROW_PITCH * s);
  int top = rnd(anchor.top * s);
  if (!alone) top += (anchor.horizontal ? pitch : pitch * (static_cast<int>(rows) + 1)) + rnd(NOTICE_GAP * s);
  const bool tilt = o.tilt && !anchor.horizontal;
  NoticeLayer layer = draw_notice(notice, a, s, notice_x(anchor, s, align), top, align, tilt);
  if (layer.image.empty() || !tilt) return {std::move(layer.image), layer.x, layer.y};
  const ColumnFrame f = column_frame(anchor, s, alone ? 0 : rows, true);
  return turn_with(layer, f.dx + f.w / 2.0, f.dy + f.h / 2.0);
}

const Anchor& anchor_of(std::string_view key) {
  const Anchor* anchor = find_anchor(key);
  if (!anchor) throw std::invalid_argument("unknown HUD anchor: " + std::string(key));
  return *anchor;
}

}  // namespace

HudImage compose(const std::vector<HudRow>& all_rows, std::string_view map_id, const ComposeOptions& o) {
  const Anchor& anchor = anchor_of(o.anchor);
  const int name_a = name_alpha(o.sync_state);
  std::optional<Assets> built;
  const Assets& a = assets_for(o.assets, o.scale, built);
  static const std::vector<HudRow> no_rows;
  const std::vector<HudRow>& rows = rows_drawn(map_id, o) ? all_rows : no_rows;
  const std::string name = map_name(map_id);
  if (o.bars) o.bars->clear();
  HudImage column = anchor.horizontal ? compose_horizontal(rows, name, anchor, a, o, name_a)
                                      : compose_vertical(rows, name, &anchor, a, o, name_a);
  if (!o.notice) return column;
  return merged(std::move(column), place_notice(*o.notice, anchor, a, o, rows.size(), false));
}

HudImage compose_notice(const HudNotice& notice, const ComposeOptions& o) {
  const Anchor& anchor = anchor_of(o.anchor);
  std::optional<Assets> built;
  const Assets& a = assets_for(o.assets, o.scale, built);
  return place_notice(notice, anchor, a, o, 0, true);
}

std::vector<std::string> notice_lines(std::string_view text, const Assets& a, int max_width) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    if (end > i) words.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  std::vector<std::string> lines;
  std::string line;
  bool cut = false;
  for (std::size_t w = 0; w < words.size() && !cut; ++w) {
    std::string_view word = words[w];
    while (!word.empty()) {
      const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (a.ink_extent(joined).width <= max_width) {
        line = joined;
        break;
      }
      if (!line.empty()) {
        // The word goes on the next line, if there is one.
        lines.push_back(std::move(line));
        line.clear();
      } else {
        // A word wider than a whole line is cut where the line is full.
        std::string part = longest_fit(a, word, "", max_width);
        if (part.empty())
          part = std::string(word.substr(0, sequence_length(static_cast<unsigned char>(word[0]))));
        word.remove_prefix(std::min(part.size(), word.size()));
        lines.push_back(std::move(part));
      }
      if (lines.size() == static_cast<std::size_t>(NOTICE_MAX_LINES)) {
        cut = !word.empty() || w + 1 < words.size();
        if (cut) break;
      }
    }
  }
  if (!cut && !line.empty()) lines.push_back(std::move(line));
  if (!cut && lines.size() == 2 && words.size() >= 2) {
    // Two lines of whole words are balanced, so that a phrase is not left alone on the second: the split
    // that makes the wider line narrowest.
    auto joined = [&](std::size_t from, std::size_t to) {
      std::string out;
      for (std::size_t w = from; w < to; ++w) out += (out.empty() ? "" : " ") + words[w];
      return out;
    };
    int best = std::max(a.ink_extent(lines[0]).width, a.ink_extent(lines[1]).width);
    for (std::size_t k = 1; k < words.size(); ++k) {
      std::string first = joined(0, k), second = joined(k, words.size());
      const int wider = std::max(a.ink_extent(first).width, a.ink_extent(second).width);
      if (wider < best) {
        best = wider;
        lines = {std::move(first), std::move(second)};
      }
    }
  }
  if (cut) {
    // Whatever did not fit is cut short: the last line ends with the ellipsis, within the width, after a
    // whole word where the line has more than one.
    std::string& last = lines.back();
    const std::string fit = longest_fit(a, last, ELLIPSIS, max_width);
    const std::size_t space = fit.size() < last.size() && last[fit.size()] != ' ' ? fit.rfind(' ') : fit.npos;
    last = space != fit.npos ? fit.substr(0, space) : fit;
    while (!last.empty() && last.back() == ' ') last.pop_back();
    last += ELLIPSIS;
  }
  return lines;
}

HudImage compose_hill(std::string_view next_name, double fill, double scale, const Assets* assets, bool tilt,
                      BarDrawn* bar) {
  std::optional<Assets> built;
  const Assets& a = assets_for(assets, scale, built);
  const double s = scale;
  const int col_w = rnd((HILL_RIGHT - HILL_LEFT) * s);
  const int gh = a.glyph_h();
  const int pad_x = rnd(PAD_X * s), pad_y = rnd(PAD_Y * s);
  const int bar_h = std::max(2, rnd(HILL_BAR_H * s));
  const int w = col_w + 2 * pad_x;
  const int h = gh + rnd(BAR_TOP_GAP * s) + bar_h + 2 * pad_y;
  const int margin = tilt ? tilt_margin(w, h) : 0;
  RgbaImage& fg = scratch(Layer::foreground, w + 2 * margin, h + 2 * margin);
  const int y0 = margin + pad_y, left_x = margin + pad_x, right_x = margin + w - pad_x;
  const std::string label = std::string(HILL_PREFIX) + std::string(next_name);
  draw_letters_right(a, fg, label, right_x, y0, ink(HUD_BLUE, 255));
  const int by = y0 + gh + rnd(BAR_TOP_GAP * s);
  fill_rect(fg, left_x, by, right_x - 1, by + bar_h - 1, ink(HUD_BLUE, 55));
  const BarDrawn drawn = bar_drawn(right_x - 1 - left_x, fill);
  if (drawn.filled >= 0) {
    const Rgb colour = hill_warns(fill) ? HUD_WARN : HUD_BLUE;
    fill_rect(fg, right_x - 1 - drawn.filled, by, right_x - 1, by + bar_h - 1, ink(colour, 230));
  }
  if (bar) *bar = drawn;
  const RgbaImage& upright = shadowed(fg, s);
  return {tilt ? rotate(upright, -TILT_DEG) : upright, rnd(HILL_LEFT * s) - pad_x - margin,
          rnd(HILL_TOP * s) - pad_y - margin};
}

BarDrawn bar_drawn(int span, double fill) {
  const double f = clamp_fill(fill);
  return {span, f > 0 ? static_cast<int>(std::trunc(span * f)) : -1};
}

bool ColumnMemo::Key::operator==(const Key& k) const {
  const auto same_row = [](const HudRow& a, const HudRow& b) {
    return a.key == b.key && a.value == b.value && a.up == b.up && a.warn == b.warn;
  };
  return std::equal(rows.begin(), rows.end(), k.rows.begin(), k.rows.end(), same_row) && map_id == k.map_id &&
         sync_state == k.sync_state && anchor == k.anchor && scale == k.scale &&
         scrim_alpha == k.scrim_alpha && assets == k.assets && tilt == k.tilt && idle == k.idle &&
         first_half == k.first_half && notice == k.notice;
}

const HudImage& ColumnMemo::picture(const std::vector<HudRow>& rows, std::string_view map_id,
                                    const ComposeOptions& options, bool& changed) {
  // The flash's half shows only in a warning row's colour.
  static const std::vector<HudRow> no_rows;
  const std::vector<HudRow>& drawn = rows_drawn(map_id, options) ? rows : no_rows;
  const bool warns = std::any_of(drawn.begin(), drawn.end(), [](const HudRow& r) { return r.warn; });
  Key key{drawn,
          std::string(map_id),
          options.sync_state,
          std::string(options.anchor),
          options.scale,
          options.scrim_alpha,
          options.assets,
          options.tilt,
          options.idle,
          warns && options.phase < 0.5,
          options.notice ? std::optional<HudNotice>(*options.notice) : std::nullopt};
  // A bar drawn over the same length shows another fill only where its filled pixels differ.
  bool same_bars = bars_.size() == drawn.size();
  for (std::size_t i = 0; same_bars && i < drawn.size(); ++i)
    same_bars = bar_drawn(bars_[i].span, drawn[i].fill) == bars_[i];
  changed = !(key_ && *key_ == key && same_bars);
  if (!changed) return picture_;
  ComposeOptions o = options;
  o.bars = &bars_;
  picture_ = compose(rows, map_id, o);
  key_ = std::move(key);
  return picture_;
}

const HudImage& HillMemo::picture(std::string_view next_name, double fill, double scale, const Assets* assets,
                                  bool tilt, bool& changed) {
  auto key = std::make_tuple(std::string(next_name), scale, assets, tilt);
  changed = !(key_ && *key_ == key && bar_drawn(bar_.span, fill) == bar_ && hill_warns(fill) == warn_);
  if (!changed) return picture_;
  picture_ = compose_hill(next_name, fill, scale, assets, tilt, &bar_);
  warn_ = hill_warns(fill);
  key_ = std::move(key);
  return picture_;
}

}  // namespace quorvel
