/*
 * Keeps one bit for each sub-pixel sample and turns shapes into hits on those bits. Every shape
 * goes through paint with a bounding box and an inside test; a stroke is built from one rectangle
 * per segment plus discs at the joins. Painting overwrites, so overlaps count once and a later
 * clear or fill wins. resolve then averages each pixel's samples into a grey value and leaves the
 * samples as they are.
 */
#include "art.h"

#include <algorithm>
#include <cmath>

namespace quorvel::assetgen {

Canvas::Canvas(int width, int height, int ss)
    : w_(width),
      h_(height),
      ss_(ss),
      samples_(static_cast<std::size_t>(width * ss) * static_cast<std::size_t>(height * ss)) {}

template <typename Inside>
void Canvas::paint(double x0, double y0, double x1, double y1, Inside inside, bool value) {
  const int sw = w_ * ss_, sh = h_ * ss_;
  // The box is widened to whole samples and clamped to the canvas, so a shape may hang over the
  // edge. It only limits the search: samples that fail the inside test keep their old value.
  const int a = std::max(0, static_cast<int>(std::floor(x0 * ss_))),
            b = std::min(sw, static_cast<int>(std::ceil(x1 * ss_)) + 1);
  const int c = std::max(0, static_cast<int>(std::floor(y0 * ss_))),
            d = std::min(sh, static_cast<int>(std::ceil(y1 * ss_)) + 1);
  for (int sy = c; sy < d; ++sy) {
    const double y = (sy + 0.5) / ss_;
    for (int sx = a; sx < b; ++sx) {
      const double x = (sx + 0.5) / ss_;
      if (inside(x, y))
        samples_[static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(sx)] =
            value;
    }
  }
}

void Canvas::stroke(const std::vector<Point>& points, double thickness, bool closed) {
  const double h = thickness / 2;
  const std::size_t n = points.size();
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    Point p = points[i], q = points[(i + 1) % n];
    const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    // A repeated point gives no direction, and dividing by its zero length would spoil the tests
    // below.
    if (len == 0) continue;
    const double ux = dx / len, uy = dy / len;
    // Square ends only where the stroke ends.
    const double ext0 = (!closed && i == 0) ? h : 0, ext1 = (!closed && i + 1 == segments) ? h : 0;
    paint(std::min(p.x, q.x) - h, std::min(p.y, q.y) - h, std::max(p.x, q.x) + h, std::max(p.y, q.y) + h,
          [&](double x, double y) {
            const double t = (x - p.x) * ux + (y - p.y) * uy;
            const double d = std::abs(-(x - p.x) * uy + (y - p.y) * ux);
            return t >= -ext0 && t <= len + ext1 && d <= h;
          });
  }
  // Segments meet with flat ends, so a disc fills the notch at a join: three open points get one
  // disc, at the middle, while a closed stroke gets one at each point.
  for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) fill_disc(points[i], h);
}

void Canvas::fill_polygon(const std::vector<Point>& pts) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const Point& p : pts)
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  paint(x0, y0, x1, y1, [&](double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      // Even-odd crossing test. A horizontal edge fails the first comparison, so the division
      // never sees a zero height.
      if ((pts[i].y > y) != (pts[j].y > y) &&
          x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x) {
        in = !in;
      }
    }
    return in;
  });
}

void Canvas::fill_disc(Point c, double r) {
  paint(c.x - r, c.y - r, c.x + r, c.y + r,
        [&](double x, double y) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= r * r; });
}

void Canvas::fill_box(double x0, double y0, double x1, double y1) {
  paint(x0, y0, x1, y1, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

void Canvas::clear_box(double x0, double y0, double x1, double y1) {
  paint(
      x0, y0, x1, y1, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, false);
}

GreyImage Canvas::resolve(std::uint8_t background, std::uint8_t ink) const {
  GreyImage out(w_, h_);
  const int sw = w_ * ss_;
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      int covered = 0;
      for (int sy = 0; sy < ss_; ++sy)
        for (int sx = 0; sx < ss_; ++sx)
          covered += samples_[static_cast<std::size_t>(y * ss_ + sy) * static_cast<std::size_t>(sw) +
                              static_cast<std::size_t>(x * ss_ + sx)];
      // With ss 8, 32 of 64 samples covered between 118 and 236 gives 118 + 0.5 * 118 = 177.
      const double k = static_cast<double>(covered) / (ss_ * ss_);
      out.at(x, y) = static_cast<std::uint8_t>(std::lround(background + k * (ink - background)));
    }
  }
  return out;
}

}  // namespace quorvel::assetgen
