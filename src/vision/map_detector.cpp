#include "vision/map_detector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "image/resample.h"
#include "vision/npy.h"

namespace quorvel {
namespace {

PixelBox box_in(const FracBox& box, std::optional<FracBox> region, int w, int h) {
  return fraction_box(region ? relative_to(box, *region) : box, w, h);
}

// `box` clipped to the image; empty when nothing of it is inside.
PixelBox clipped(PixelBox box, const RgbaImage& image) {
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, image.width);
  box.bottom = std::min(box.bottom, image.height);
  return box;
}

// The fingerprint of a crop already resized to HASH_W x HASH_H (or of nothing, when `cut` is empty).
Matrix print_from_resized(const GreyImage& cut) {
  Matrix print(HASH_H, HASH_W);
  if (cut.empty()) return print;
  double mean = 0;
  for (std::size_t i = 0; i < cut.pixels.size(); ++i) {
    print.values[i] = cut.pixels[i];
    mean += cut.pixels[i];
  }
  mean /= static_cast<double>(print.values.size());
  double sq = 0;
  for (double& v : print.values) {
    v -= mean;
    sq += v * v;
  }
  const double norm = std::sqrt(sq);
  if (norm == 0.0) {
    std::fill(print.values.begin(), print.values.end(), 0.0);
  } else {
    for (double& v : print.values) v /= norm;
  }
  return print;
}

}  // namespace

Matrix fingerprint(const GreyImage& grey, std::optional<FracBox> region) {
  const PixelBox box = box_in(SCHEMATIC, region, grey.width, grey.height);
  const GreyImage cut = crop(grey, box.left, box.top, box.right, box.bottom);
  return print_from_resized(cut.empty() ? cut : resize(cut, HASH_W, HASH_H, Filter::bilinear));
}

Matrix fingerprint(const RgbaImage& image, std::optional<FracBox> region) {
  // Grey conversion is per pixel, so converting only the diagram's crop, row by row as it is resized,
  // gives the same values.
  const PixelBox box = clipped(box_in(SCHEMATIC, region, image.width, image.height), image);
  if (box.width() <= 0 || box.height() <= 0) return print_from_resized(GreyImage{});
  return print_from_resized(
      resize_luminance(image, box.left, box.top, box.right, box.bottom, HASH_W, HASH_H, Filter::bilinear));
}

PixelBox load_region_box(int gw, int gh) {
  return fraction_box(LOAD_REGION, gw, gh);
}

namespace {

// The share of strongly blue pixels in the whole image; 0 for an empty one.
double blue_share(const RgbaImage& cut) {
  if (cut.empty()) return 0.0;
  std::size_t blue = 0;
  const std::size_t n = static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height);
  for (std::size_t i = 0; i < n; ++i) {
    const int r = cut.pixels[i * 4], b = cut.pixels[i * 4 + 2];
    if (b > 110 && b > r + 45) ++blue;
  }
  return static_cast<double>(blue) / static_cast<double>(n);
}

}  // namespace

double logo_blue_share(const RgbaImage& image, std::optional<FracBox> region) {
  const PixelBox box = box_in(LOGO_REGION, region, image.width, image.height);
  return blue_share(crop(image, box.left, box.top, box.right, box.bottom));
}

namespace {

double mean_of(const GreyImage& thumb) {
  double sum = 0;
  for (const std::uint8_t v : thumb.pixels) sum += v;
  return sum / static_cast<double>(thumb.pixels.size());
}

}  // namespace

double thumbnail_mean(const GreyImage& grey) {
  return mean_of(resize(grey, 64, 36, Filter::bilinear));
}

bool looks_like_loading(const RgbaImage& image, std::optional<FracBox> region) {
  const PixelBox box = box_in(LOGO_REGION, region, image.width, image.height);
  if (box.width() <= 0 || box.height() <= 0) return false;
  if (logo_blue_share(image, region) <= LOGO_MIN_BLUE) return false;
  // The grey of the whole image is made row by row as it is shrunk, never held whole.
  return mean_of(resize_luminance(image, 0, 0, image.width, image.height, 64, 36, Filter::bilinear)) <
         LOADING_MAX_LUM;
}

Detection decide_map(const std::vector<std::pair<std::string, double>>& scores) {
  if (scores.size() < 2) return {std::nullopt, 0.0};
  std::vector<std::pair<std::string, double>> ranked = scores;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& l, const auto& r) { return l.second > r.second; });
  const auto& best = ranked[0];
  const double second = ranked[1].second;
  if (best.second >= MAP_MATCH_MIN && best.second - second >= MAP_MARGIN_MIN - MARGIN_SLACK)
    return {best.first, best.second};
  return {std::nullopt, best.second};
}

MapDetector::MapDetector(const AssetFolder& assets, const std::string& folder) {
  for (const std::string& name : assets.list(folder)) {
    if (name.size() <= 4 || !name.ends_with(".npy")) continue;
    const std::string path = folder + "/" + name;
    const std::optional<std::string> bytes = assets.read(path);
    if (!bytes) throw NpyError("npy: cannot read " + path);
    NpyArray array;
    try {
      array = read_npy(*bytes);
    } catch (const NpyError& e) {
      throw NpyError(std::string(e.what()) + " in " + path);
    }
    Matrix m;
    if (array.shape.size() == 2) {
      m = npy_matrix(array);
    } else {
      m.values = std::move(array.values);  // a shape other than 2-D never scores; kept to report it
    }
    references_.emplace_back(name.substr(0, name.size() - 4), std::move(m));
  }
}

std::vector<std::pair<std::string, double>> MapDetector::scores_of(const Matrix& print) const {
  std::vector<std::pair<std::string, double>> out;
  out.reserve(references_.size());
  for (const auto& [id, ref] : references_) {
    if (ref.rows != HASH_H || ref.cols != HASH_W || ref.values.size() != print.values.size())
      throw std::runtime_error("map reference " + id + " is not 32 by 48");
    double s = 0;
    for (std::size_t i = 0; i < print.values.size(); ++i) s += print.values[i] * ref.values[i];
    out.emplace_back(id, s);
  }
  return out;
}

std::vector<std::pair<std::string, double>> MapDetector::scores(const RgbaImage& image,
                                                                std::optional<FracBox> region) const {
  return scores_of(fingerprint(image, region));
}

Detection MapDetector::detect(const RgbaImage& image, std::optional<FracBox> region) const {
  if (references_.size() < 2) return {std::nullopt, 0.0};
  return decide_map(scores_of(fingerprint(image, region)));
}

Detection MapDetector::detect_fingerprint(const Matrix& print) const {
  if (references_.size() < 2) return {std::nullopt, 0.0};
  return decide_map(scores_of(print));
}

namespace {

bool inside(const PixelBox& b, int w, int h) {
  return b.left >= 0 && b.top >= 0 && b.right <= w && b.bottom <= h && b.right > b.left && b.bottom > b.top;
}

PixelBox moved(const PixelBox& b, int dx, int dy) {
  return {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}

}  // namespace

namespace {

void capture_rows(const Screen& screen, const PixelBox& region, const PixelBox& b,
                  const CaptureRowVisitor& visit) {
  if (b.right > b.left && b.bottom > b.top)
    screen.capture_rows(region.left + b.left, region.top + b.top, region.left + b.right,
                        region.top + b.bottom, visit);
}

}  // namespace

MapLookStart start_map_look(const MapDetector& detector, const Screen& screen, int gx, int gy, int gw,
                            int gh) {
  const PixelBox region = moved(load_region_box(gw, gh), gx, gy);
  const int w = region.width(), h = region.height();
  const PixelBox logo = box_in(LOGO_REGION, LOAD_REGION, w, h);
  const PixelBox diagram = box_in(SCHEMATIC, LOAD_REGION, w, h);
  if (!inside(logo, w, h) || !inside(diagram, w, h)) {
    // A region too small for the boxes: the plain look, whose empty crops have their own answers.
    const RgbaImage image = screen.capture_rect(region.left, region.top, region.right, region.bottom);
    MapLookStart look{{}, false, std::nullopt, fingerprint(image, LOAD_REGION)};
    look.found = detector.detect_fingerprint(look.print);
    if (!look.found.label) look.loading = looks_like_loading(image, LOAD_REGION);
    return look;
  }
  // A logo that is not blue rules out a loading screen whatever else shows: then only the diagram is
  // needed, for the map. Otherwise the diagram's grey is kept, in case the loading test needs it. Rows
  // are turned grey as the capture hands them over, while they are still in the cache.
  const bool blue_logo =
      blue_share(screen.capture_rect(region.left + logo.left, region.top + logo.top, region.left + logo.right,
                                     region.top + logo.bottom)) > LOGO_MIN_BLUE;
  const int dw = diagram.width(), dh = diagram.height();
  GreyImage kept(blue_logo ? dw : 0, blue_logo ? dh : 0);
  GreyRowResizer print(dw, dh, HASH_W, HASH_H, Filter::bilinear);
  capture_rows(screen, region, diagram, [&](int y, const std::uint8_t* rgba) {
    luminance_row(rgba, print.row_buffer(), static_cast<std::size_t>(dw));
    if (blue_logo) std::copy_n(print.row_buffer(), dw, kept.row(y));
    print.add_row();
  });
  MapLookStart look{{}, false, std::nullopt, print_from_resized(print.finish())};
  look.found = detector.detect_fingerprint(look.print);
  if (!look.found.label && blue_logo) look.rest.emplace(region, diagram, std::move(kept));
  return look;
}

namespace {

constexpr int THUMB_W = 64, THUMB_H = 36;

// The loading test's darkness told without the thumbnail where the region's light lies clearly on one
// side of LOADING_MAX_LUM. The thumbnail's mean is the region's grey weighted by the two passes' input
// weights but for their rounding: at most half a level a pass, more only where a sum of weights above 1
// makes a pass clip. The grey is taken from each pixel's light (weighted_light_row) within LIGHT_ERROR
// and the half level of its own rounding, the diagram's kept grey exactly, and the column weights are
// rounded to whole numbers for the sums, an error counted here to the last weight. Nothing when the
// estimate lies within its error of the line: then only the thumbnail tells. The rows are captured in
// the order LoadingTest::finish captures them.
std::optional<bool> quick_darkness(const Screen& screen, const PixelBox& region, const PixelBox& d,
                                   const GreyImage& diagram_grey) {
  const int w = region.width(), h = region.height();
  const InputWeights across = input_weights(w, THUMB_W, Filter::bilinear);
  const InputWeights down = input_weights(h, THUMB_H, Filter::bilinear);
  if (across.negative || down.negative) return std::nullopt;
  const double largest = *std::max_element(across.per_input.begin(), across.per_input.end());
  if (!(largest > 0)) return std::nullopt;
  const double k = LIGHT_WEIGHT_MAX / largest;
  std::vector<std::int16_t> weights(static_cast<std::size_t>(w));
  double rounded_off = 0;  // the column weights' rounding, summed
  for (std::size_t x = 0; x < weights.size(); ++x) {
    const double exact = across.per_input[x] * k;
    weights[x] = static_cast<std::int16_t>(std::lround(exact));
    rounded_off += std::abs(exact - weights[x]) / k;
  }
  std::vector<std::int64_t> rows(static_cast<std::size_t>(h), 0);
  const auto whole = [&](int first) {
    return [&rows, &weights, w, first](int y, const std::uint8_t* rgba) {
      rows[static_cast<std::size_t>(first + y)] +=
          weighted_light_row(rgba, weights.data(), static_cast<std::size_t>(w));
    };
  };
  capture_rows(screen, region, {0, 0, w, d.top}, whole(0));
  capture_rows(screen, region, {0, d.top, d.left, d.bottom}, [&](int y, const std::uint8_t* rgba) {
    rows[static_cast<std::size_t>(d.top + y)] +=
        weighted_light_row(rgba, weights.data(), static_cast<std::size_t>(d.left));
  });
  capture_rows(screen, region, {d.right, d.top, w, d.bottom}, [&](int y, const std::uint8_t* rgba) {
    rows[static_cast<std::size_t>(d.top + y)] +=
        weighted_light_row(rgba, weights.data() + d.right, static_cast<std::size_t>(w - d.right));
  });
  for (int y = 0; y < d.height(); ++y) {
    const std::uint8_t* grey = diagram_grey.row(y);
    std::int64_t sum = 0;
    for (int x = 0; x < d.width(); ++x)
      sum += std::int64_t{grey[x]} * weights[static_cast<std::size_t>(d.left + x)];
    rows[static_cast<std::size_t>(d.top + y)] += sum * 128;
  }
  capture_rows(screen, region, {0, d.bottom, w, h}, whole(d.bottom));
  double weighted = 0, down_sum = 0;
  for (std::size_t y = 0; y < rows.size(); ++y) {
    weighted += down.per_input[y] * static_cast<double>(rows[y]);
    down_sum += down.per_input[y];
  }
  constexpr double N = THUMB_W * THUMB_H;
  const double estimate = weighted / (k * 128.0 * N);
  const double sh = across.largest_output_sum, sv = down.largest_output_sum;
  const double rounding =
      0.5 + 255 * std::max(0.0, sv - 1) + sv * (0.5 + 255 * std::max(0.0, sh - 1));  // of the two passes
  const double grey = (LIGHT_ERROR + 0.5) * sh * sv;                                 // light for grey
  const double weights_off = down_sum * 255 * rounded_off / N;                       // rounded weights
  const double error = rounding + grey + weights_off + 1e-6;
  if (estimate + error < LOADING_MAX_LUM) return true;
  if (estimate - error >= LOADING_MAX_LUM) return false;
  return std::nullopt;
}

}  // namespace

LoadingTest::LoadingTest(PixelBox region, PixelBox diagram, GreyImage diagram_grey)
    : region_(region), diagram_(diagram), grey_(std::move(diagram_grey)) {}

bool LoadingTest::finish(const Screen& screen) const {
  // The thumbnail of the whole region: the rest of it is captured around the diagram (above, then left
  // and right of it, then below), and each row's grey put together with the diagram's.
  const int w = region_.width(), h = region_.height();
  const PixelBox& d = diagram_;
  const int dw = d.width(), dh = d.height();
  if (const std::optional<bool> quick = quick_darkness(screen, region_, d, grey_)) return *quick;
  GreyRowResizer thumbnail(w, h, THUMB_W, THUMB_H, Filter::bilinear);
  const auto whole_row = [&](int, const std::uint8_t* rgba) {
    luminance_row(rgba, thumbnail.row_buffer(), static_cast<std::size_t>(w));
    thumbnail.add_row();
  };
  capture_rows(screen, region_, {0, 0, w, d.top}, whole_row);
  const std::size_t left_w = static_cast<std::size_t>(d.left);
  const std::size_t right_w = static_cast<std::size_t>(w - d.right);
  GreyImage sides(d.left + (w - d.right), dh);
  capture_rows(screen, region_, {0, d.top, d.left, d.bottom},
               [&](int y, const std::uint8_t* rgba) { luminance_row(rgba, sides.row(y), left_w); });
  capture_rows(screen, region_, {d.right, d.top, w, d.bottom},
               [&](int y, const std::uint8_t* rgba) { luminance_row(rgba, sides.row(y) + left_w, right_w); });
  for (int y = 0; y < dh; ++y) {
    std::uint8_t* grey = thumbnail.row_buffer();
    std::copy_n(sides.row(y), left_w, grey);
    std::copy_n(grey_.row(y), dw, grey + d.left);
    std::copy_n(sides.row(y) + left_w, right_w, grey + d.right);
    thumbnail.add_row();
  }
  capture_rows(screen, region_, {0, d.bottom, w, h}, whole_row);
  return mean_of(thumbnail.finish()) < LOADING_MAX_LUM;
}

bool looks_like_loading(const Screen& screen, int gx, int gy, int gw, int gh) {
  const PixelBox region = moved(load_region_box(gw, gh), gx, gy);
  const int w = region.width(), h = region.height();
  const PixelBox logo = box_in(LOGO_REGION, LOAD_REGION, w, h);
  if (!inside(logo, w, h))
    return looks_like_loading(screen.capture_rect(region.left, region.top, region.right, region.bottom),
                              LOAD_REGION);
  if (blue_share(screen.capture_rect(region.left + logo.left, region.top + logo.top, region.left + logo.right,
                                     region.top + logo.bottom)) <= LOGO_MIN_BLUE)
    return false;
  // A loading test with no diagram kept captures the whole region.
  return LoadingTest(region, PixelBox{}, GreyImage{}).finish(screen);
}

LoadingLook look_for_map(const MapDetector& detector, const Screen& screen, int gx, int gy, int gw, int gh) {
  const MapLookStart start = start_map_look(detector, screen, gx, gy, gw, gh);
  return {start.found, start.rest ? start.rest->finish(screen) : start.loading};
}

}  // namespace quorvel
