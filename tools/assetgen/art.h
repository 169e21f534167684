#pragma once
// A small supersampled drawing surface for the stand-in art: shapes add coverage, and the result is
// resolved to 8-bit grey between a background and an ink value with anti-aliased edges.

#include <utility>
#include <vector>

#include "image/image.h"

namespace quorvel::assetgen {

struct Point {
  double x = 0;
  double y = 0;
};

class Canvas {
 public:
  // width x height pixels, each sampled ss x ss times.
  Canvas(int width, int height, int ss = 8);

  // A stroke along the points (pixel coordinates) of the given thickness: interior joins round, the two
  // free ends square (extended by half the thickness). closed joins the last point to the first.
  void stroke(const std::vector<Point>& points, double thickness, bool closed = false);
  void fill_polygon(const std::vector<Point>& points);
  void fill_disc(Point centre, double radius);
  void fill_box(double x0, double y0, double x1, double y1);
  // Removes coverage (cuts holes) inside a box.
  void clear_box(double x0, double y0, double x1, double y1);

  GreyImage resolve(std::uint8_t background, std::uint8_t ink) const;

 private:
  template <typename Inside>
  void paint(double x0, double y0, double x1, double y1, Inside inside, bool value = true);
  int w_, h_, ss_;
  std::vector<bool> samples_;
};

}  // namespace quorvel::assetgen
