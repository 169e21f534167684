#include "image/rotate.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/pixel_ops.h"
#include "image/resample.h"
#include "image/row_stretches.h"

namespace quorvel {
namespace {

// Ten bits keep the 16-tap sums of 8-bit values inside 32 bits, overshoot of the cubic lobes included.
constexpr int WEIGHT_BITS = 10;
// Source positions are walked in 32.32 fixed point and sampled at 1/256 px, far finer than shows.
constexpr int POS_BITS = 32;
constexpr int PHASE_BITS = 8;

// The four cubic weights of each of the 256 sub-pixel phases, in WEIGHT_BITS fixed point summing to one.
struct PhaseWeights {
  std::int16_t w[4];
};

const std::array<PhaseWeights, 1 << PHASE_BITS>& phase_weights() {
  static const auto table = [] {
    std::array<PhaseWeights, 1 << PHASE_BITS> t{};
    for (std::size_t q = 0; q < t.size(); ++q) {
      const double d = static_cast<double>(q) / static_cast<double>(t.size());
      int sum = 0;
      for (int i = 0; i < 4; ++i) {
        t[q].w[i] = static_cast<std::int16_t>(
            std::lround(filter_weight(Filter::bicubic, d - (i - 1)) * (1 << WEIGHT_BITS)));
        sum += t[q].w[i];
      }
      t[q].w[1] = static_cast<std::int16_t>(t[q].w[1] + (1 << WEIGHT_BITS) - sum);
    }
    return t;
  }();
  return table;
}

}  // namespace

namespace {

// The last picture turned at one size and angle, kept per thread with what was made from it. The HUD
// turns pictures of the same few sizes five times a second, and from one frame to the next most of a
// picture is unchanged: an output pixel is a function of its 4 x 4 source window alone, so only pixels
// whose window holds a changed source pixel are worked out again; the others are the kept output's.
// Buffers are kept, too: a fresh buffer of these sizes costs more in page faults than the turn itself.
struct Kept {
  int w = -1, h = -1;
  double degrees = 0;
  std::vector<std::uint8_t> in;  // the picture turned last
  std::vector<std::uint8_t> pm;  // its premultiplied copy: the inked run of each row, zeros elsewhere
  std::vector<int> first, last;  // each row's inked run; first = w when the row is empty
  RgbaImage out;
  std::uint64_t used = 0;
  // Working rows: the changed stretches of each source row, and the window columns they reach.
  RowStretches changed, dirty;
  std::vector<Stretch> gathered;
};

// Premultiplies the stretch [from, to) of row y of `src` into the kept copy.
void premultiply_stretch(Kept& k, const std::uint8_t* src, int y, int from, int to) {
  std::uint8_t* dst = k.pm.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(k.w) * 4;
  for (std::size_t i = static_cast<std::size_t>(from) * 4; i < static_cast<std::size_t>(to) * 4; i += 4) {
    const unsigned a = src[i + 3];
    // Opaque ink and black shadow, most of a HUD picture, are their own premultiplied form.
    if (a == 255 || (src[i] | src[i + 1] | src[i + 2]) == 0) {
      std::memcpy(dst + i, src + i, 4);
      continue;
    }
    for (std::size_t c = 0; c < 3; ++c)
      dst[i + c] = static_cast<std::uint8_t>((src[i + c] * a + 127u) / 255u);
    dst[i + 3] = static_cast<std::uint8_t>(a);
  }
}

// Records the inked run of row y of `src`.
void find_ink(Kept& k, const std::uint8_t* src, int y) {
  int x0 = 0, x1 = k.w - 1;
  while (x0 < k.w && src[4 * x0 + 3] == 0) ++x0;
  while (x1 >= x0 && src[4 * x1 + 3] == 0) --x1;
  k.first[static_cast<std::size_t>(y)] = x0;
  k.last[static_cast<std::size_t>(y)] = x1 < x0 ? -1 : x1;
}

// The kept turn for this size and angle (two per thread: the HUD column and the hill marker alternate).
Kept& kept_for(int w, int h, double degrees, bool& fresh) {
  thread_local Kept slots[2];
  thread_local std::uint64_t clock = 0;
  ++clock;
  for (Kept& k : slots) {
    if (k.w == w && k.h == h && k.degrees == degrees) {
      k.used = clock;
      fresh = false;
      return k;
    }
  }
  Kept& k = slots[0].used <= slots[1].used ? slots[0] : slots[1];
  k.w = w, k.h = h, k.degrees = degrees, k.used = clock;
  fresh = true;
  return k;
}

// Positions are walked in units of one source pixel, 2^POS_BITS.
constexpr std::int64_t UNIT = std::int64_t{1} << POS_BITS;

std::int64_t floor_div(std::int64_t n, std::int64_t d) {  // d > 0
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

std::int64_t ceil_div(std::int64_t n, std::int64_t d) {  // d > 0
  return -floor_div(-n, d);
}

// The x of `within` at which lo <= a + b x < hi: one stretch, a + b x being monotonic.
Stretch where(std::int64_t a, std::int64_t b, std::int64_t lo, std::int64_t hi, Stretch within) {
  if (within.to <= within.from) return within;
  const std::int64_t first = a + b * within.from, last = a + b * (within.to - 1);
  if (first >= lo && first < hi && last >= lo && last < hi) return within;  // so is all between
  std::int64_t from = within.from, to = within.to;
  if (b > 0) {
    from = std::max(from, ceil_div(lo - a, b));
    to = std::min(to, ceil_div(hi - a, b));
  } else if (b < 0) {
    from = std::max(from, floor_div(a - hi, -b) + 1);
    to = std::min(to, floor_div(a - lo, -b) + 1);
  } else if (a < lo || a >= hi) {
    to = from;
  }
  return {static_cast<int>(from), static_cast<int>(std::max(from, to))};
}

// One output pixel from the 4 x 4 window of premultiplied source pixels whose second column and row, and
// phases, are those of the fixed-point position (qx, qy) in 1/256 px; `dst` holds zeros.
void turn_pixel(const std::uint8_t* pm, std::size_t stride, int w, int h, const PhaseWeights* weights,
                std::int64_t qx, std::int64_t qy, std::uint8_t* dst) {
  const int ix = static_cast<int>(qx >> PHASE_BITS), iy = static_cast<int>(qy >> PHASE_BITS);
  const std::int16_t* wx = weights[static_cast<std::size_t>(qx & ((1 << PHASE_BITS) - 1))].w;
  const std::int16_t* wy = weights[static_cast<std::size_t>(qy & ((1 << PHASE_BITS) - 1))].w;
  // The 4 x 4 window as four runs of 16 bytes (four RGBA pixels); windows past the border repeat the
  // edge pixels and are gathered first.
  const std::uint8_t* rows[4];
  std::uint8_t gathered[4][16];
  if (ix < 1 || iy < 1 || ix + 2 >= w || iy + 2 >= h) {
    for (int r = 0; r < 4; ++r) {
      const std::uint8_t* src = pm + static_cast<std::size_t>(std::clamp(iy - 1 + r, 0, h - 1)) * stride;
      for (int i = 0; i < 4; ++i) {
        std::memcpy(gathered[r] + 4 * i, src + static_cast<std::size_t>(std::clamp(ix - 1 + i, 0, w - 1)) * 4,
                    4);
      }
      rows[r] = gathered[r];
    }
  } else {
    const std::uint8_t* top =
        pm + static_cast<std::size_t>(iy - 1) * stride + static_cast<std::size_t>(ix - 1) * 4;
    for (int r = 0; r < 4; ++r) rows[r] = top + static_cast<std::size_t>(r) * stride;
  }
  std::int32_t v[4];
#if defined(__SSE2__)
  // Columns first: interleaving rows 0 with 1 and 2 with 3 byte by byte pairs each channel with the
  // one below it, so one multiply-add by a pair of row weights gives a column's four channel sums. The
  // sums (at most 255 x 1.25 x 1024) keep their top 15 bits as 16-bit values, and a multiply-add by a
  // pair of column weights finishes the window; the five bits dropped are far below one step of 255.
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t pairs[4];
  std::memcpy(&pairs[0], wy, 4);
  std::memcpy(&pairs[1], wy + 2, 4);
  std::memcpy(&pairs[2], wx, 4);
  std::memcpy(&pairs[3], wx + 2, 4);
  const __m128i y01 = _mm_set1_epi32(static_cast<int>(pairs[0]));
  const __m128i y23 = _mm_set1_epi32(static_cast<int>(pairs[1]));
  const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0]));
  const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1]));
  const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2]));
  const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3]));
  // A window of nothing gives nothing; a HUD picture's ink is sparse between its lines.
  const __m128i any = _mm_or_si128(_mm_or_si128(r0, r1), _mm_or_si128(r2, r3));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) return;
  const __m128i a01 = _mm_unpacklo_epi8(r0, r1), b01 = _mm_unpackhi_epi8(r0, r1);  // columns 0-1, 2-3
  const __m128i a23 = _mm_unpacklo_epi8(r2, r3), b23 = _mm_unpackhi_epi8(r2, r3);
  auto column = [&](__m128i upper, __m128i lower) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(upper, y01), _mm_madd_epi16(lower, y23)), 5);
  };
  const __m128i c0 = column(_mm_unpacklo_epi8(a01, zero), _mm_unpacklo_epi8(a23, zero));
  const __m128i c1 = column(_mm_unpackhi_epi8(a01, zero), _mm_unpackhi_epi8(a23, zero));
  const __m128i c2 = column(_mm_unpacklo_epi8(b01, zero), _mm_unpacklo_epi8(b23, zero));
  const __m128i c3 = column(_mm_unpackhi_epi8(b01, zero), _mm_unpackhi_epi8(b23, zero));
  const __m128i c02 = _mm_packs_epi32(c0, c2), c13 = _mm_packs_epi32(c1, c3);
  const __m128i sum =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c02, c13), _mm_set1_epi32(static_cast<int>(pairs[2]))),
                    _mm_madd_epi16(_mm_unpackhi_epi16(c02, c13), _mm_set1_epi32(static_cast<int>(pairs[3]))));
  constexpr int SHIFT = 2 * WEIGHT_BITS - 5;
  const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (SHIFT - 1))), SHIFT);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v), rounded);
#else
  auto line = [&](const std::uint8_t* p, int b) {
    return p[b] * wx[0] + p[4 + b] * wx[1] + p[8 + b] * wx[2] + p[12 + b] * wx[3];
  };
  constexpr std::int32_t HALF = 1 << (2 * WEIGHT_BITS - 1);
  for (int b = 0; b < 4; ++b) {
    v[b] = (line(rows[0], b) * wy[0] + line(rows[1], b) * wy[1] + line(rows[2], b) * wy[2] +
            line(rows[3], b) * wy[3] + HALF) >>
           (2 * WEIGHT_BITS);
  }
#endif
  if (v[3] <= 0) return;  // transparent: the output is already zero
  // The cubic lobes overshoot near edges. Where alpha overshoots, scale the colour down with it so the
  // hue survives the clamp; premultiplied colour never exceeds its alpha.
  if (v[3] > 255) {
    for (std::size_t b = 0; b < 3; ++b) v[b] = v[b] * 255 / v[3];
    v[3] = 255;
  }
  dst[3] = static_cast<std::uint8_t>(v[3]);
  if (v[0] <= 0 && v[1] <= 0 && v[2] <= 0) return;  // black (the output starts as zeros)
  for (std::size_t b = 0; b < 3; ++b)
    dst[b] = static_cast<std::uint8_t>(std::clamp<std::int32_t>(v[b], 0, v[3]));
  unpremultiply_pixel(dst);
}

}  // namespace

RgbaImage rotate(const RgbaImage& image, double degrees) {
  if (image.empty() || degrees == 0.0) return image;
  const int w = image.width, h = image.height;
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  bool fresh = false;
  Kept& k = kept_for(w, h, degrees, fresh);

  // The stretches of each source row that changed since the kept turn (all of every row for a fresh
  // turn), premultiplied again.
  if (fresh) {
    k.in.resize(image.pixels.size());
    k.pm.resize(image.pixels.size());
    k.first.assign(static_cast<std::size_t>(h), w);
    k.last.assign(static_cast<std::size_t>(h), -1);
    k.out = RgbaImage(w, h);
  }
  k.changed.clear();
  bool any = false;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = image.row(y);
    std::uint8_t* old = k.in.data() + static_cast<std::size_t>(y) * stride;
    if (fresh) {
      k.changed.add({0, w});
    } else if (std::memcmp(src, old, stride) != 0) {
      add_changes(k.changed, src, old, w, 4);  // changes closer than a window's width are taken as one
    }
    if (k.changed.filling() != k.changed.filled()) {
      for (const Stretch* c = k.changed.filling(); c != k.changed.filled(); ++c)
        premultiply_stretch(k, src, y, c->from, c->to);
      std::memcpy(old, src, stride);
      find_ink(k, src, y);
      any = true;
    }
    k.changed.end_row();
  }
  if (!any) return k.out;

  // A window at (ix, iy) spans columns ix - 1 .. ix + 2 and rows iy - 1 .. iy + 2 (clamped to the
  // picture). It touches ink only if ix lies in [lo, hi] of row iy, the union of those four rows' inked
  // runs widened by the window, and a changed pixel only if ix lies in one of the row's dirty stretches,
  // the union of those four rows' changed stretches widened alike.
  std::vector<int> lo(static_cast<std::size_t>(h)), hi(static_cast<std::size_t>(h));
  k.dirty.clear();
  for (int y = 0; y < h; ++y) {
    int a = w, b = -1;
    for (int r = std::max(0, y - 1); r <= std::min(h - 1, y + 2); ++r) {
      a = std::min(a, k.first[static_cast<std::size_t>(r)]);
      b = std::max(b, k.last[static_cast<std::size_t>(r)]);
    }
    lo[static_cast<std::size_t>(y)] = b < 0 ? w : a - 2;
    hi[static_cast<std::size_t>(y)] = b < 0 ? -1 : b + 1;
    gather_rows(k.changed, h, y - 1, y + 2, 2, 1, std::numeric_limits<int>::min() / 2,
                std::numeric_limits<int>::max() / 2, k.gathered);
    for (const Stretch d : k.gathered) k.dirty.add(d);
    k.dirty.end_row();
  }
  const std::vector<std::uint8_t>& pm = k.pm;

  // Each output pixel centre is taken back to the source by the inverse turn (y grows downward), walking
  // each output row in fixed point. Positions are relative to source pixel centres (x - 0.5), so the
  // integer part is the window's second column and the fraction its phase.
  const double angle = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = w / 2.0, cy = h / 2.0;
  const double one = std::ldexp(1.0, POS_BITS);
  const std::int64_t step_x = std::llround(c * one), step_y = std::llround(s * one);
  const std::int64_t half = std::int64_t{1} << (POS_BITS - 1);
  const std::int64_t x_end = static_cast<std::int64_t>(w) * (std::int64_t{1} << POS_BITS) - half;
  const std::int64_t y_end = static_cast<std::int64_t>(h) * (std::int64_t{1} << POS_BITS) - half;
  constexpr int PHASE_SHIFT = POS_BITS - PHASE_BITS;
  constexpr std::int64_t PHASE_ROUND = std::int64_t{1} << (PHASE_SHIFT - 1);
  const auto& weights = phase_weights();

  RgbaImage& out = k.out;
  const Stretch whole{0, w};
  for (int y = 0; y < h; ++y) {
    const double ox = 0.5 - cx, oy = y + 0.5 - cy;
    const std::int64_t px0 = std::llround((c * ox - s * oy + cx - 0.5) * one);
    const std::int64_t py0 = std::llround((s * ox + c * oy + cy - 0.5) * one);
    // ix and iy, the window's second column and row, are floor((p + PHASE_ROUND) / 2^POS_BITS): each
    // stays within bounds over one stretch of the row, so the row is walked in stretches of one source
    // row, only those of rows with dirty windows, and within each only where the window's column is
    // dirty, then inked.
    const Stretch covered = where(py0, step_y, -half, y_end, where(px0, step_x, -half, x_end, whole));
    if (covered.to <= covered.from) continue;
    const std::int64_t iy_from = (py0 + covered.from * step_y + PHASE_ROUND) >> POS_BITS;
    const std::int64_t iy_to = (py0 + (covered.to - 1) * step_y + PHASE_ROUND) >> POS_BITS;
    for (std::int64_t iy = std::min(iy_from, iy_to); iy <= std::max(iy_from, iy_to); ++iy) {
      const int row = static_cast<int>(std::clamp<std::int64_t>(iy, 0, h - 1));
      if (k.dirty.empty(row)) continue;
      const Stretch run = where(py0 + PHASE_ROUND, step_y, iy * UNIT, (iy + 1) * UNIT, covered);
      for (const Stretch* d = k.dirty.begin(row); d != k.dirty.end(row); ++d) {
        const Stretch dirty = where(px0 + PHASE_ROUND, step_x, d->from * UNIT, d->to * UNIT, run);
        if (dirty.to <= dirty.from) continue;
        std::memset(out.row(y) + static_cast<std::size_t>(dirty.from) * 4, 0,
                    static_cast<std::size_t>(dirty.to - dirty.from) * 4);
        const std::size_t ink = static_cast<std::size_t>(row);
        if (hi[ink] < lo[ink]) continue;
        const Stretch inked = where(px0 + PHASE_ROUND, step_x, lo[ink] * UNIT, (hi[ink] + 1) * UNIT, dirty);
        std::int64_t px = px0 + inked.from * step_x, py = py0 + inked.from * step_y;
        std::uint8_t* dst = out.row(y) + static_cast<std::size_t>(inked.from) * 4;
        for (int xi = inked.from; xi < inked.to; ++xi, px += step_x, py += step_y, dst += 4) {
          turn_pixel(pm.data(), stride, w, h, weights.data(), (px + PHASE_ROUND) >> PHASE_SHIFT,
                     (py + PHASE_ROUND) >> PHASE_SHIFT, dst);
        }
      }
    }
  }
  return out;
}

}  // namespace quorvel
