#include "image/rotate.h"

#include <array>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/pixel_ops.h"
#include "image/resample.h"

namespace quorvel {
namespace {

// Ten bits keep the 16-tap sums of 8-bit values inside 32 bits, overshoot of the cubic lobes included.
constexpr int WEIGHT_BITS = 10;

// Where each output pixel samples: its 4 x 4 source window and the window's separable weights. Windows
// that reach past the border repeat the edge pixels (edge = true). The HUD rotates images of the same few
// sizes by the same angle every frame, so the plan is worked out once per size and kept.
struct Tap {
  std::int32_t pixel = 0;   // output pixel index
  std::int32_t offset = 0;  // byte offset of the window's top-left pixel (interior windows)
  std::int16_t wx[4] = {}, wy[4] = {};
  std::int16_t col = 0, row = 0;  // window centre (index 1 of 4), for the occupancy test and edge windows
  bool edge = false;
};

struct Plan {
  int width = 0;
  int height = 0;
  double degrees = 0;
  std::vector<Tap> taps;  // output pixels whose centre maps inside the source, in output order
};

std::array<std::int16_t, 4> cubic_weights(double d) {
  std::array<double, 4> w{};
  for (int i = 0; i < 4; ++i) w[static_cast<std::size_t>(i)] = filter_weight(Filter::bicubic, d - (i - 1));
  std::array<std::int16_t, 4> k{};
  int sum = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    k[i] = static_cast<std::int16_t>(std::lround(w[i] * (1 << WEIGHT_BITS)));
    sum += k[i];
  }
  k[1] = static_cast<std::int16_t>(k[1] + (1 << WEIGHT_BITS) - sum);
  return k;
}

std::shared_ptr<const Plan> make_plan(int w, int h, double degrees) {
  auto plan = std::make_shared<Plan>();
  plan->width = w;
  plan->height = h;
  plan->degrees = degrees;
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Output pixel centre back to the source: the inverse of a counter-clockwise turn on screen
      // (y grows downward).
      const double ox = x + 0.5 - cx, oy = y + 0.5 - cy;
      const double xin = c * ox - s * oy + cx;
      const double yin = s * ox + c * oy + cy;
      if (xin < 0.0 || xin >= w || yin < 0.0 || yin >= h) continue;
      const double fx = xin - 0.5, fy = yin - 0.5;
      const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
      Tap t;
      t.pixel = y * w + x;
      const auto kx = cubic_weights(fx - ix), ky = cubic_weights(fy - iy);
      std::copy(kx.begin(), kx.end(), t.wx);
      std::copy(ky.begin(), ky.end(), t.wy);
      t.col = static_cast<std::int16_t>(std::clamp(ix, 0, w - 1));
      t.row = static_cast<std::int16_t>(std::clamp(iy, 0, h - 1));
      t.edge = ix < 1 || iy < 1 || ix + 2 >= w || iy + 2 >= h;
      t.offset = t.edge ? 0 : ((iy - 1) * w + (ix - 1)) * 4;
      plan->taps.push_back(t);
    }
  }
  return plan;
}

std::shared_ptr<const Plan> plan_for(int w, int h, double degrees) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const Plan>> plans;  // most recently used last
  constexpr std::size_t KEEP = 12;
  std::lock_guard lock(mutex);
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (plans[i]->width == w && plans[i]->height == h && plans[i]->degrees == degrees) {
      std::shared_ptr<const Plan> found = plans[i];
      plans.erase(plans.begin() + static_cast<std::ptrdiff_t>(i));
      plans.push_back(found);
      return found;
    }
  }
  if (plans.size() >= KEEP) plans.erase(plans.begin());
  plans.push_back(make_plan(w, h, degrees));
  return plans.back();
}

}  // namespace

RgbaImage rotate(const RgbaImage& image, double degrees) {
  if (image.empty() || degrees == 0.0) return image;
  const int w = image.width, h = image.height;
  const std::shared_ptr<const Plan> plan = plan_for(w, h, degrees);

  std::vector<std::uint8_t> pm = image.pixels;
  premultiply_in_place(pm);
  // A source window that holds only transparent pixels gives a transparent pixel: skip it. A window
  // whose pixels are all black (a shadow) gives black: only its alpha needs working out. Bit 0 of
  // `window` marks windows with any alpha, bit 1 windows with any colour (one before to two after,
  // clamped, like the windows themselves).
  std::vector<std::uint8_t> across(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = pm.data() + image.index(0, y);
    std::uint8_t* dst = across.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      std::uint8_t any = 0;
      for (int k = std::max(0, x - 1); k <= std::min(w - 1, x + 2); ++k) {
        const std::uint8_t* p = row + 4 * k;
        any |= static_cast<std::uint8_t>((p[3] != 0) | (((p[0] | p[1] | p[2]) != 0) << 1));
      }
      dst[x] = any;
    }
  }
  std::vector<std::uint8_t> window(across.size());
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = window.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int k = std::max(0, y - 1); k <= std::min(h - 1, y + 2); ++k) {
      const std::uint8_t* src = across.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(w);
      for (int x = 0; x < w; ++x) dst[x] |= src[x];
    }
  }

  RgbaImage out(w, h);
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  for (const Tap& t : plan->taps) {
    const std::uint8_t kind =
        window[static_cast<std::size_t>(t.row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(t.col)];
    if (!kind) continue;
    // The 4 x 4 window as four runs of 16 bytes (four RGBA pixels); edge windows are gathered first.
    const std::uint8_t* rows[4];
    std::uint8_t gathered[4][16];
    if (t.edge) {
      for (int r = 0; r < 4; ++r) {
        const std::uint8_t* src = pm.data() + static_cast<std::size_t>(std::clamp(t.row - 1 + r, 0, h - 1)) * stride;
        for (int i = 0; i < 4; ++i) {
          std::memcpy(gathered[r] + 4 * i, src + static_cast<std::size_t>(std::clamp(t.col - 1 + i, 0, w - 1)) * 4, 4);
        }
        rows[r] = gathered[r];
      }
    } else {
      for (int r = 0; r < 4; ++r) {
        rows[r] = pm.data() + static_cast<std::size_t>(t.offset) + static_cast<std::size_t>(r) * stride;
      }
    }
    std::int32_t v[4];
#if defined(__SSE2__)
    // Per row: pair pixel 0 with 1 and 2 with 3 channel by channel, so one multiply-add per pair gives
    // the four channel sums of the row; rows are then weighed in floating point.
    const __m128i zero = _mm_setzero_si128();
    const __m128i w01 = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.wx[1])) << 16) |
                                                        static_cast<std::uint16_t>(t.wx[0])));
    const __m128i w23 = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.wx[3])) << 16) |
                                                        static_cast<std::uint16_t>(t.wx[2])));
    __m128 acc = _mm_setzero_ps();
    for (int r = 0; r < 4; ++r) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r]));
      const __m128i p01 = _mm_unpacklo_epi8(px, zero);  // pixels 0, 1 as 16-bit channels
      const __m128i p23 = _mm_unpackhi_epi8(px, zero);  // pixels 2, 3
      const __m128i a = _mm_unpacklo_epi16(p01, _mm_srli_si128(p01, 8));  // p0c0 p1c0 p0c1 p1c1 ...
      const __m128i b = _mm_unpacklo_epi16(p23, _mm_srli_si128(p23, 8));
      const __m128i line = _mm_add_epi32(_mm_madd_epi16(a, w01), _mm_madd_epi16(b, w23));
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_cvtepi32_ps(line), _mm_set1_ps(static_cast<float>(t.wy[r]))));
    }
    const __m128i rounded =
        _mm_cvtps_epi32(_mm_mul_ps(acc, _mm_set1_ps(1.0f / static_cast<float>(1 << (2 * WEIGHT_BITS)))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), rounded);
    (void)kind;
#else
    const std::int32_t x0 = t.wx[0], x1 = t.wx[1], x2 = t.wx[2], x3 = t.wx[3];
    auto line = [&](const std::uint8_t* row, int b) {
      return row[b] * x0 + row[4 + b] * x1 + row[8 + b] * x2 + row[12 + b] * x3;
    };
    auto sample = [&](int b) {
      return line(rows[0], b) * t.wy[0] + line(rows[1], b) * t.wy[1] + line(rows[2], b) * t.wy[2] +
             line(rows[3], b) * t.wy[3];
    };
    constexpr std::int32_t HALF = 1 << (2 * WEIGHT_BITS - 1);
    const bool coloured = kind & 2;
    for (int b = 0; b < 4; ++b) v[b] = ((coloured || b == 3) ? sample(b) + HALF : 0) >> (2 * WEIGHT_BITS);
#endif
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(t.pixel) * 4;
    // The cubic lobes overshoot near edges. Where alpha overshoots, scale the colour down with it so the
    // hue survives the clamp; premultiplied colour never exceeds its alpha.
    if (v[3] > 255) {
      for (std::size_t b = 0; b < 3; ++b) v[b] = v[b] * 255 / v[3];
      v[3] = 255;
    }
    dst[3] = static_cast<std::uint8_t>(std::max(v[3], 0));
    for (std::size_t b = 0; b < 3; ++b) dst[b] = static_cast<std::uint8_t>(std::clamp<std::int32_t>(v[b], 0, dst[3]));
  }
  unpremultiply_in_place(out.pixels);
  return out;
}

}  // namespace quorvel
