/*
 * Resizes 8-bit images in two passes, across the rows and then down the columns, with integer
 * weights taken from a small shared cache of tables. Grey images go through GreyRowResizer, which
 * shrinks each row as it arrives, keeps the results and runs the column pass in finish. RGBA
 * images are premultiplied, resized with four interleaved channels and un-premultiplied again. The
 * row pass has scalar, SSE2 and AVX2 kernels that must give the same bytes, so a change to the
 * rounding or the weights has to reach them all.
 */
#include "image/resample.h"

#include "image/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quorvel {
namespace {

// Fixed-point weights: 8-bit values times weights of 22 fractional bits stay inside 32 bits even for the
// positive lobes of Lanczos (their sum stays well under 2).
constexpr int PRECISION_BITS = 22;

// One flat table for a single axis: the weights of output o start at o * taps. Only the first
// count[o] of them are used and the rest stay zero, so an output near an edge can use fewer inputs
// than the others.
struct Coefficients {
  int taps = 0;                       // weights per output pixel
  std::vector<int> first;             // first input index of each output pixel
  std::vector<int> count;             // inputs used by each output pixel
  std::vector<std::int32_t> weights;  // taps per output pixel
};

// The limit at zero is given directly, since the formula would divide 0 by 0 there.
double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

// Places each output's centre on the input axis, weighs the inputs around it and scales the
// weights to sum to one. For 4 inputs to 2 outputs with bilinear, scale and support are 2 and taps
// is 5. Output 0 has its centre at 1.0 and uses inputs 0 to 2 with raw weights 0.75, 0.75 and
// 0.25, which become 3/7, 3/7 and 1/7.
Coefficients coefficients(int in_size, int out_size, Filter filter) {
  const double scale = static_cast<double>(in_size) / out_size;
  // Shrinking stretches the filter so that it covers all the inputs that fall into one output.
  // Enlarging leaves it at its own width, where it interpolates between neighbours.
  const double filter_scale = std::max(scale, 1.0);
  const double support = filter_support(filter) * filter_scale;
  Coefficients c;
  c.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
  c.first.resize(static_cast<std::size_t>(out_size));
  c.count.resize(static_cast<std::size_t>(out_size));
  c.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(c.taps), 0);
  std::vector<double> k(static_cast<std::size_t>(c.taps));
  for (int xx = 0; xx < out_size; ++xx) {
    const double center = (xx + 0.5) * scale;
    // Adding 0.5 and truncating picks the inputs whose centres lie within the support. A window
    // that starts before the image is cut to index 0, and the line below cuts its end in the same
    // way.
    const int xmin = std::max(0, static_cast<int>(center - support + 0.5));
    const int xmax = std::min(in_size, static_cast<int>(center + support + 0.5));
    const int n = std::min(c.taps, std::max(0, xmax - xmin));
    double total = 0;
    for (int x = 0; x < n; ++x) {
      const double w = filter_weight(filter, (x + xmin - center + 0.5) / filter_scale);
      k[static_cast<std::size_t>(x)] = w;
      total += w;
    }
    std::int32_t* out = c.weights.data() + static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.taps);
    for (int x = 0; x < n; ++x) {
      // Dividing by the total makes up for inputs cut off at the edges, so a flat area keeps its
      // value right up to the border.
      const double w = total != 0.0 ? k[static_cast<std::size_t>(x)] / total : 0.0;
      // Rounds to nearest with halves away from zero, which needs the offset to follow the sign. A
      // weight of 3/7 is 1797558.86 in fixed point and is stored as 1797559.
      out[x] = static_cast<std::int32_t>(std::trunc(w * (1 << PRECISION_BITS) + (w < 0 ? -0.5 : 0.5)));
    }
    c.first[static_cast<std::size_t>(xx)] = xmin;
    c.count[static_cast<std::size_t>(xx)] = n;
  }
  return c;
}

// The screen readers resample the same few sizes with the same filters every frame: their weights are
// worked out once and kept (a few dozen small tables at the most).
std::shared_ptr<const Coefficients> cached_coefficients(int in_size, int out_size, Filter filter) {
  struct Entry {
    int in_size, out_size;
    Filter filter;
    std::shared_ptr<const Coefficients> c;
  };
  static std::mutex mutex;
  static std::vector<Entry> entries;  // most recently used last
  constexpr std::size_t KEEP = 32;
  // Held while a missing table is worked out too, so threads that want the same table do not build
  // it twice, and the list is not changed during a search.
  std::lock_guard lock(mutex);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].in_size == in_size && entries[i].out_size == out_size && entries[i].filter == filter) {
      // Moves the hit to the back and shifts the later entries down by one, which keeps the least
      // recently used entry at the front.
      if (i + 1 != entries.size())
        std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i),
                    entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end());
      return entries.back().c;
    }
  }
  // The front entry is the one unused for longest. A resize still working with it holds its own
  // shared_ptr, so the table outlives its removal from the list.
  if (entries.size() >= KEEP) entries.erase(entries.begin());
  entries.push_back({in_size, out_size, filter,
                     std::make_shared<const Coefficients>(coefficients(in_size, out_size, filter))});
  return entries.back().c;
}

// Expects a sum that already includes half a unit, so the shift rounds to nearest instead of down.
// The clamp is needed because the negative weights of bicubic and Lanczos can push a sharp edge
// below 0 or above 255.
std::uint8_t clip8(std::int32_t sum) {
  const std::int32_t v = sum >> PRECISION_BITS;
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Resamples rows of interleaved channels: (w x h x ch) -> (out_w x h x ch).
std::vector<std::uint8_t> horizontal(const std::vector<std::uint8_t>& in, int w, int h, int ch, int out_w,
                                     Filter filter) {
  // The shared_ptr has to live as long as the reference below, since another thread may push this
  // table out of the cache meanwhile.
  const std::shared_ptr<const Coefficients> kept = cached_coefficients(w, out_w, filter);
  const Coefficients& c = *kept;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(h) *
                                static_cast<std::size_t>(ch));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = in.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w * ch);
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_w * ch);
    for (int xx = 0; xx < out_w; ++xx) {
      const std::int32_t* k =
          c.weights.data() + static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.taps);
      const int x0 = c.first[static_cast<std::size_t>(xx)];
      const int n = c.count[static_cast<std::size_t>(xx)];
      for (int b = 0; b < ch; ++b) {
        // Half of one output unit, 2097152, is added once per sum for the rounding in clip8.
        std::int32_t sum = 1 << (PRECISION_BITS - 1);
        for (int x = 0; x < n; ++x) sum += src[(x0 + x) * ch + b] * k[x];
        dst[xx * ch + b] = clip8(sum);
      }
    }
  }
  return out;
}

// Resamples columns: (w x h x ch) -> (w x out_h x ch); rows are summed whole so the loop vectorises.
std::vector<std::uint8_t> vertical(const std::vector<std::uint8_t>& in, int w, int h, int ch, int out_h,
                                   Filter filter) {
  const std::shared_ptr<const Coefficients> kept = cached_coefficients(h, out_h, filter);
  const Coefficients& c = *kept;
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(ch);
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(out_h));
  // One running sum for each byte of a row, reused for every output row and therefore refilled
  // with the rounding half each time.
  std::vector<std::int32_t> sums(stride);
  for (int yy = 0; yy < out_h; ++yy) {
    const std::int32_t* k =
        c.weights.data() + static_cast<std::size_t>(yy) * static_cast<std::size_t>(c.taps);
    const int y0 = c.first[static_cast<std::size_t>(yy)];
    const int n = c.count[static_cast<std::size_t>(yy)];
    std::fill(sums.begin(), sums.end(), 1 << (PRECISION_BITS - 1));
    for (int y = 0; y < n; ++y) {
      const std::uint8_t* src = in.data() + static_cast<std::size_t>(y0 + y) * stride;
      const std::int32_t ky = k[y];
      for (std::size_t i = 0; i < stride; ++i) sums[i] += src[i] * ky;
    }
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(yy) * stride;
    for (std::size_t i = 0; i < stride; ++i) dst[i] = clip8(sums[i]);
  }
  return out;
}

// Takes the pixels by value so that each pass can replace them. A pass whose size does not change
// is skipped, which leaves that axis exactly as it was.
std::vector<std::uint8_t> resize_channels(std::vector<std::uint8_t> pixels, int w, int h, int ch, int out_w,
                                          int out_h, Filter filter) {
  if (w <= 0 || h <= 0) throw std::invalid_argument("cannot resize an empty image");
  if (out_w < 1 || out_h < 1) throw std::invalid_argument("resize to an empty size");
  if (ch == 1) {
    GreyRowResizer grey(w, h, out_w, out_h, filter);
    for (int y = 0; y < h; ++y)
      grey.add_row(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    return std::move(grey.finish().pixels);
  }
  if (out_w != w) pixels = horizontal(pixels, w, h, ch, out_w, filter);
  // The row pass has already run, so the rows are out_w pixels wide here, not w.
  if (out_h != h) pixels = vertical(pixels, out_w, h, ch, out_h, filter);
  return pixels;
}

}  // namespace

namespace {

// The one-channel row pass's kernels. The vector ones take eight or sixteen taps per multiply-add (AVX2:
// sixteen while they last, then a last eight): a
// weight k splits exactly into 16-bit halves, k = hi x 2048 + lo with 0 <= lo < 2048, so the sum is
// (sum of p x hi) x 2048 + sum of p x lo, the same integer the plain loop gives (the lanes may wrap, the
// whole sum fits). Taps are padded with zero weights to the kernel's step, and the row buffer has room
// for the reads past its end.
struct RowWeights {
  const int* first;        // first input of each output
  const std::int16_t* hi;  // padded taps per output
  const std::int16_t* lo;
  std::size_t padded_taps;  // a multiple of eight
};

// Works from the unsplit weights and stops at count, so it needs neither the hi and lo tables nor
// the padding after the row. It is the reference the vector kernels have to match.
void shrink_row_scalar(const Coefficients& c, const std::uint8_t* row, std::uint8_t* dst, std::size_t out_w) {
  for (std::size_t xx = 0; xx < out_w; ++xx) {
    const std::int32_t* k = c.weights.data() + xx * static_cast<std::size_t>(c.taps);
    const std::uint8_t* src = row + c.first[xx];
    std::int32_t sum = 1 << (PRECISION_BITS - 1);
    for (int x = 0; x < c.count[xx]; ++x) sum += src[x] * k[x];
    dst[xx] = clip8(sum);
  }
}

#if defined(__SSE2__)
void shrink_row_sse2(const RowWeights& w, const std::uint8_t* row, std::uint8_t* dst, std::size_t out_w) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t xx = 0; xx < out_w; ++xx) {
    const std::uint8_t* src = row + w.first[xx];
    const std::int16_t* kh = w.hi + xx * w.padded_taps;
    const std::int16_t* kl = w.lo + xx * w.padded_taps;
    __m128i acc_hi = zero, acc_lo = zero;
    for (std::size_t j = 0; j < w.padded_taps; j += 8) {
      // Widens eight bytes to 16 bits, so that madd can multiply them by the 16-bit weight halves
      // and add neighbouring products into 32-bit lanes.
      const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)), zero);
      acc_hi =
          _mm_add_epi32(acc_hi, _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kh + j))));
      acc_lo =
          _mm_add_epi32(acc_lo, _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kl + j))));
    }
    // Shifting by 11 multiplies the high part by 2048 and so joins the two halves of the weights
    // again.
    __m128i sum = _mm_add_epi32(_mm_slli_epi32(acc_hi, 11), acc_lo);
    // Adds the upper two lanes onto the lower two. The next line adds the remaining pair, which
    // leaves the whole sum in the lowest lane.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4e));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xb1));
    dst[xx] = clip8((1 << (PRECISION_BITS - 1)) + _mm_cvtsi128_si32(sum));
  }
}

// One output's taps in eight 32-bit lanes (hi x 2048 + lo), the last eight in the low four; the lanes'
// sum is the output's sum.
__attribute__((target("avx2"))) inline __m256i shrink_lanes_avx2(const RowWeights& w, const std::uint8_t* row,
                                                                 std::size_t xx) {
  const std::uint8_t* src = row + w.first[xx];
  const std::int16_t* kh = w.hi + xx * w.padded_taps;
  const std::int16_t* kl = w.lo + xx * w.padded_taps;
  __m256i acc_hi = _mm256_setzero_si256(), acc_lo = _mm256_setzero_si256();
  std::size_t j = 0;
  // Takes sixteen taps while that many remain. With 24 padded taps this runs once and leaves eight
  // for the step below.
  for (; j + 16 <= w.padded_taps; j += 16) {
    const __m256i p = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j)));
    acc_hi = _mm256_add_epi32(
        acc_hi, _mm256_madd_epi16(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kh + j))));
    acc_lo = _mm256_add_epi32(
        acc_lo, _mm256_madd_epi16(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kl + j))));
  }
  __m256i both = _mm256_add_epi32(_mm256_slli_epi32(acc_hi, 11), acc_lo);
  // Exactly eight taps can remain, because padded_taps is a multiple of eight.
  if (j < w.padded_taps) {  // the last eight taps
    const __m128i p = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)));
    const __m128i h = _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kh + j)));
    const __m128i l = _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kl + j)));
    // The upper four lanes of the added value are zero, so this changes only the lower four and
    // the total over all eight stays right.
    both = _mm256_add_epi32(
        both, _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_add_epi32(_mm_slli_epi32(h, 11), l), 0));
  }
  return both;
}

// Four outputs share each horizontal sum: their lanes are added pairwise in two rounds, which leaves each
// 128-bit half with one part of each output, and the halves are added; the four are then rounded,
// shifted and clamped together.
__attribute__((target("avx2"))) void shrink_row_avx2(const RowWeights& w, const std::uint8_t* row,
                                                     std::uint8_t* dst, std::size_t out_w) {
  const __m128i half = _mm_set1_epi32(1 << (PRECISION_BITS - 1));
  std::size_t xx = 0;
  for (; xx + 4 <= out_w; xx += 4) {
    // hadd works inside each 128-bit half, so each half of ab now holds two partial sums of output
    // xx followed by two of output xx + 1.
    const __m256i ab = _mm256_hadd_epi32(shrink_lanes_avx2(w, row, xx), shrink_lanes_avx2(w, row, xx + 1));
    const __m256i cd =
        _mm256_hadd_epi32(shrink_lanes_avx2(w, row, xx + 2), shrink_lanes_avx2(w, row, xx + 3));
    const __m256i abcd = _mm256_hadd_epi32(ab, cd);
    // Each half of abcd holds one part of the four outputs in order, so adding the halves
    // completes all four sums before the rounding half goes in.
    const __m128i sum =
        _mm_add_epi32(_mm_add_epi32(_mm256_castsi256_si128(abcd), _mm256_extracti128_si256(abcd, 1)), half);
    const __m128i v = _mm_srai_epi32(sum, PRECISION_BITS);
    // Does the clamping of clip8. After the shift a value lies between -512 and 511, so the first
    // pack to 16 bits loses nothing, and the second limits it to 0 to 255.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    const int four = _mm_cvtsi128_si32(bytes);
    // Copies the four result bytes at once; memcpy is used because dst + xx need not be aligned
    // for an int.
    std::memcpy(dst + xx, &four, 4);
  }
  // Up to three outputs are left when out_w is not a multiple of four, and they are summed one at
  // a time.
  for (; xx < out_w; ++xx) {
    const __m256i both = shrink_lanes_avx2(w, row, xx);
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4e));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xb1));
    dst[xx] = clip8((1 << (PRECISION_BITS - 1)) + _mm_cvtsi128_si32(sum));
  }
}
#endif

}  // namespace

// Working state of one resize. The sizes, filter and tables are fixed by the constructor, while
// row, across and rows change as rows come in.
struct GreyRowResizer::Impl {
  int w = 0, h = 0, out_w = 0, out_h = 0;
  Filter filter = Filter::bilinear;
  SimdLevel level = SimdLevel::scalar;
  std::shared_ptr<const Coefficients> kept;  // the row pass's weights; none when the width stays
  std::size_t padded_taps = 0;
  // The weight halves, padded_taps per output. Both stay empty at the scalar level and when the
  // width does not change.
  std::vector<std::int16_t> hi, lo;
  std::vector<std::uint8_t> row;     // the row being added, padded
  std::vector<std::uint8_t> across;  // out_w x h: every row shrunk across
  int rows = 0;

  // Needs kept to be set, so add_row calls it only when the width changes. The level is taken as
  // given: avx2 may be chosen only where the processor has it. Without SSE2 at compile time the
  // scalar kernel runs whatever the level.
  void shrink_row(std::uint8_t* dst) const {
    const std::size_t n = static_cast<std::size_t>(out_w);
#if defined(__SSE2__)
    const RowWeights weights{kept->first.data(), hi.data(), lo.data(), padded_taps};
    if (level == SimdLevel::avx2) return shrink_row_avx2(weights, row.data(), dst, n);
    if (level == SimdLevel::sse2) return shrink_row_sse2(weights, row.data(), dst, n);
#endif
    shrink_row_scalar(*kept, row.data(), dst, n);
  }
};

GreyRowResizer::GreyRowResizer(int width, int height, int out_width, int out_height, Filter filter,
                               SimdLevel level)
    : impl_(std::make_unique<Impl>()) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("cannot resize an empty image");
  if (out_width < 1 || out_height < 1) throw std::invalid_argument("resize to an empty size");
  Impl& m = *impl_;
  m.w = width, m.h = height, m.out_w = out_width, m.out_h = out_height, m.filter = filter;
  m.level = level;
  if (out_width != width) {
    m.kept = cached_coefficients(width, out_width, filter);
    const Coefficients& c = *m.kept;
    // Rounds the taps up to the kernels' step of eight: 5 becomes 8, and 13 becomes 16.
    m.padded_taps = (static_cast<std::size_t>(c.taps) + 7) / 8 * 8;
    if (level != SimdLevel::scalar) {
      m.hi.assign(static_cast<std::size_t>(out_width) * m.padded_taps, 0);
      m.lo.assign(m.hi.size(), 0);
      for (std::size_t xx = 0; xx < static_cast<std::size_t>(out_width); ++xx) {
        for (std::size_t t = 0; t < static_cast<std::size_t>(c.count[xx]); ++t) {
          const std::int32_t k = c.weights[xx * static_cast<std::size_t>(c.taps) + t];
          m.hi[xx * m.padded_taps + t] = static_cast<std::int16_t>(k >> 11);  // arithmetic shift: floor
          // The low 11 bits are non-negative even for a negative weight, which is why the high
          // half is rounded down. For k = -3000 the halves are -2 and 1096, and -2 * 2048 + 1096
          // gives -3000 again.
          m.lo[xx * m.padded_taps + t] = static_cast<std::int16_t>(k & 2047);
        }
      }
    }
  }
  // A kernel reads padded_taps bytes from an output's first input, which can run past the last
  // pixel. The extra bytes keep those reads inside the buffer, and the zero weights there make
  // their values irrelevant.
  m.row.assign(static_cast<std::size_t>(width) + m.padded_taps, 0);
  m.across.resize(static_cast<std::size_t>(out_width) * static_cast<std::size_t>(height));
}

// Defined here, where Impl is a complete type, because destroying the unique_ptr needs that.
GreyRowResizer::~GreyRowResizer() = default;

// Lets a caller write the next row in place and skip a copy. Fill the first w bytes and then call
// add_row() without arguments; the same buffer serves each row, so its contents have to be written
// anew every time.
std::uint8_t* GreyRowResizer::row_buffer() {
  return impl_->row.data();
}

void GreyRowResizer::add_row() {
  Impl& m = *impl_;
  // across has room for h rows, so one more would be written past its end.
  if (m.rows >= m.h) throw std::logic_error("GreyRowResizer: more rows than the image has");
  std::uint8_t* dst = m.across.data() + static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.out_w);
  if (m.kept) {
    m.shrink_row(dst);
  } else {
    std::copy_n(m.row.data(), m.w, dst);
  }
  ++m.rows;
}

// The row is copied first because the caller's memory need not have the padding that the vector
// kernels read.
void GreyRowResizer::add_row(const std::uint8_t* row) {
  std::copy_n(row, impl_->w, impl_->row.data());
  add_row();
}

// Call this once, after exactly h rows. When the height does not change, the stored rows are moved
// into the result and the resizer no longer has them.
GreyImage GreyRowResizer::finish() {
  Impl& m = *impl_;
  if (m.rows != m.h) throw std::logic_error("GreyRowResizer: rows missing");
  GreyImage out;
  out.width = m.out_w;
  out.height = m.out_h;
  out.pixels = m.out_h != m.h ? vertical(m.across, m.out_w, m.h, 1, m.out_h, m.filter) : std::move(m.across);
  return out;
}

// Reports how much each input counts over all outputs, from the same integer tables the resize
// uses. For 4 inputs to 2 outputs with bilinear, the outputs weigh inputs 0 to 2 by 3/7, 3/7, 1/7
// and inputs 1 to 3 by 1/7, 3/7, 3/7, so per_input is about 3/7, 4/7, 4/7, 3/7.
InputWeights input_weights(int in_size, int out_size, Filter filter) {
  if (in_size < 1 || out_size < 1) throw std::invalid_argument("input_weights: empty size");
  InputWeights w;
  w.per_input.assign(static_cast<std::size_t>(in_size), 0.0);
  if (in_size == out_size) {  // copied unchanged
    std::fill(w.per_input.begin(), w.per_input.end(), 1.0);
    w.largest_output_sum = 1.0;
    return w;
  }
  const std::shared_ptr<const Coefficients> kept = cached_coefficients(in_size, out_size, filter);
  const Coefficients& c = *kept;
  constexpr double ONE = 1 << PRECISION_BITS;
  for (std::size_t o = 0; o < static_cast<std::size_t>(out_size); ++o) {
    // Added up as integers, so the total is exact. It can differ slightly from one, because each
    // weight was rounded on its own.
    std::int64_t sum = 0;
    for (int t = 0; t < c.count[o]; ++t) {
      const std::int32_t k = c.weights[o * static_cast<std::size_t>(c.taps) + static_cast<std::size_t>(t)];
      w.per_input[static_cast<std::size_t>(c.first[o] + t)] += k / ONE;
      sum += k;
      w.negative = w.negative || k < 0;
    }
    w.largest_output_sum = std::max(w.largest_output_sum, static_cast<double>(sum) / ONE);
  }
  return w;
}

// The reach of each filter on either side of its centre, in input pixels before any widening. It
// has to cover the range where filter_weight is not zero, or coefficients would cut the filter
// short.
double filter_support(Filter filter) {
  switch (filter) {
    case Filter::bilinear:
      return 1.0;
    case Filter::bicubic:
      return 2.0;
    case Filter::lanczos:
      return 3.0;
  }
  return 1.0;
}

double filter_weight(Filter filter, double x) {
  switch (filter) {
    case Filter::bilinear:
      x = std::abs(x);
      return x < 1.0 ? 1.0 - x : 0.0;
    case Filter::bicubic: {
      constexpr double a = -0.5;
      x = std::abs(x);
      // Gives 1 at the centre and 0 at distance 1, where the outer piece takes over. That piece is
      // negative between 1 and 2: at 1.5 it is 0.125 * -0.5 = -0.0625.
      if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
      if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
      return 0.0;
    }
    case Filter::lanczos:
      // A sinc faded out by a second one three times as wide, which reaches zero at the ends of
      // the window.
      return (x > -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
  }
  return 0.0;
}

GreyImage resize(const GreyImage& image, int width, int height, Filter filter) {
  GreyImage out;
  out.pixels = resize_channels(image.pixels, image.width, image.height, 1, width, height, filter);
  out.width = width;
  out.height = height;
  return out;
}

// Turns a box of the image into grey and resizes it row by row, without building a full-size grey
// copy. right and bottom are exclusive. Pixels outside the box have no influence, even on the
// edges of the result.
GreyImage resize_luminance(const RgbaImage& image, int left, int top, int right, int bottom, int width,
                           int height, Filter filter) {
  if (left < 0 || top < 0 || right > image.width || bottom > image.height || right <= left || bottom <= top) {
    throw std::invalid_argument("resize_luminance: box outside the image");
  }
  if (width < 1 || height < 1) throw std::invalid_argument("resize to an empty size");
  const int w = right - left, h = bottom - top;
  GreyRowResizer grey(w, h, width, height, filter);
  for (int y = 0; y < h; ++y) {
    // Writes straight into the resizer's padded row; left is multiplied by 4 because a pixel takes
    // four bytes.
    luminance_row(image.row(top + y) + static_cast<std::size_t>(left) * 4, grey.row_buffer(),
                  static_cast<std::size_t>(w));
    grey.add_row();
  }
  return grey.finish();
}

RgbaImage resize(const RgbaImage& image, int width, int height, Filter filter) {
  std::vector<std::uint8_t> pm = image.pixels;
  // Keeps the colour of transparent pixels out of the blend. Opaque red mixed equally with fully
  // transparent green gives (128, 0, 0, 128) and then (255, 0, 0, 128), while straight colours
  // would give a muddy (128, 128, 0, 128). This happens at an unchanged size too, so fully
  // transparent pixels come out black.
  premultiply_in_place(pm);
  RgbaImage out;
  out.pixels = resize_channels(std::move(pm), image.width, image.height, 4, width, height, filter);
  out.width = width;
  out.height = height;
  unpremultiply_in_place(out.pixels);
  return out;
}

}  // namespace quorvel
