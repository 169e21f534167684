#include "image/rotate.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "image/pixel_ops.h"
#include "image/resample.h"

namespace quorvel {
namespace {

// Ten bits keep the 16-tap sums of 8-bit values inside 32 bits, overshoot of the cubic lobes included.
constexpr int WEIGHT_BITS = 10;

// Where each output pixel samples: the top-left of its 4 x 4 source window (clamped at the borders by
// index lists) and the window's separable weights. The HUD rotates images of the same few sizes by the
// same angle every frame, so the plan is worked out once per size and kept.
struct Plan {
  int width = 0;
  int height = 0;
  double degrees = 0;
  std::vector<std::int32_t> source;      // index of the output pixel's source window, or -1: transparent
  std::vector<std::array<std::int16_t, 4>> wx, wy;
  std::vector<std::array<std::int32_t, 4>> cols, rows;  // clamped source columns and rows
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
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  plan->source.assign(n, -1);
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
      plan->source[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          static_cast<std::int32_t>(plan->wx.size());
      plan->wx.push_back(cubic_weights(fx - ix));
      plan->wy.push_back(cubic_weights(fy - iy));
      std::array<std::int32_t, 4> cs{}, rs{};
      for (int i = 0; i < 4; ++i) {
        cs[static_cast<std::size_t>(i)] = std::clamp(ix - 1 + i, 0, w - 1);
        rs[static_cast<std::size_t>(i)] = std::clamp(iy - 1 + i, 0, h - 1);
      }
      plan->cols.push_back(cs);
      plan->rows.push_back(rs);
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
  // A source window that holds only transparent pixels gives a transparent pixel: skip it.
  std::vector<std::uint8_t> opaque_row(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = pm.data() + image.index(0, y);
    for (int x = 0; x < w && !opaque_row[static_cast<std::size_t>(y)]; ++x) {
      opaque_row[static_cast<std::size_t>(y)] = row[4 * x + 3] != 0;
    }
  }

  RgbaImage out(w, h);
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  for (std::size_t p = 0; p < plan->source.size(); ++p) {
    const std::int32_t j = plan->source[p];
    if (j < 0) continue;
    const auto& rs = plan->rows[static_cast<std::size_t>(j)];
    if (!(opaque_row[static_cast<std::size_t>(rs[0])] | opaque_row[static_cast<std::size_t>(rs[1])] |
          opaque_row[static_cast<std::size_t>(rs[2])] | opaque_row[static_cast<std::size_t>(rs[3])])) {
      continue;
    }
    const auto& cs = plan->cols[static_cast<std::size_t>(j)];
    const auto& wx = plan->wx[static_cast<std::size_t>(j)];
    const auto& wy = plan->wy[static_cast<std::size_t>(j)];
    std::int32_t acc[4] = {0, 0, 0, 0};
    for (std::size_t r = 0; r < 4; ++r) {
      const std::uint8_t* row = pm.data() + static_cast<std::size_t>(rs[r]) * stride;
      std::int32_t line[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t* px = row + static_cast<std::size_t>(cs[i]) * 4;
        for (std::size_t b = 0; b < 4; ++b) line[b] += px[b] * wx[i];
      }
      for (std::size_t b = 0; b < 4; ++b) acc[b] += line[b] * wy[r];
    }
    std::uint8_t* dst = out.pixels.data() + p * 4;
    constexpr std::int32_t HALF = 1 << (2 * WEIGHT_BITS - 1);
    std::int32_t v[4];
    for (std::size_t b = 0; b < 4; ++b) v[b] = (acc[b] + HALF) >> (2 * WEIGHT_BITS);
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
