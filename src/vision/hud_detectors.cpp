/*
 * Names the banner or game type seen in a captured region by matching it against labelled grey
 * templates. A detector loads, shrinks and prepares its templates once, at construction. On detect
 * it shrinks the region, takes each template's best score over the positions where it fits, and
 * passes label and score pairs to a decide function. Templates, prepared templates and scores are
 * tied together by index alone, so their order must stay the same.
 */
#include "vision/hud_detectors.h"

#include <algorithm>
#include <stdexcept>

#include "image/png.h"
#include "image/resample.h"
#include "vision/ncc.h"

namespace quorvel {
namespace {

GreyImage shrink_grey(const GreyImage& grey, double shrink) {
  if (grey.empty()) return grey;
  return resize(grey, scaled_size(grey.width, shrink), scaled_size(grey.height, shrink), Filter::lanczos);
}

RgbaImage crop_fraction(const RgbaImage& game, const FracBox& box) {
  const PixelBox p = fraction_box(box, game.width, game.height);
  return crop(game, p.left, p.top, p.right, p.bottom);
}

// Needs a score for each template, in template order; best_scores ensures this by leaving a 0 for
// a template it skips.
std::vector<std::pair<std::string, double>> labelled(const LabelledTemplates& templates,
                                                     const std::vector<double>& s) {
  std::vector<std::pair<std::string, double>> out;
  for (std::size_t i = 0; i < templates.size(); ++i) out.emplace_back(templates[i].first, s[i]);
  return out;
}

}  // namespace

LabelledTemplates load_templates(const AssetFolder& assets, const std::string& folder, double shrink) {
  LabelledTemplates out;
  for (const std::string& name : assets.list(folder)) {
    // The length test also drops a file named just ".png", whose label would be empty.
    if (name.size() <= 4 || !name.ends_with(".png")) continue;
    const std::string path = folder + "/" + name;
    const std::optional<std::string> bytes = assets.read(path);
    std::optional<GreyImage> grey = bytes ? decode_grey(*bytes) : std::nullopt;
    // An unreadable file and an undecodable one both end here, so construction fails instead of
    // leaving a label that could not be detected.
    if (!grey) throw std::runtime_error("cannot decode image " + path);
    out.emplace_back(name.substr(0, name.size() - 4), to_matrix(shrink_grey(*grey, shrink)));
  }
  return out;
}

// Uses the same Lanczos filter as the templates, so that both sides of the comparison are softened
// alike.
Matrix shrunk_region(const RgbaImage& region, double shrink) {
  if (region.empty()) return to_matrix(to_grey(region));
  // Each row's grey is made as it is shrunk across, while it is in the cache.
  return to_matrix(resize_luminance(region, 0, 0, region.width, region.height,
                                    scaled_size(region.width, shrink), scaled_size(region.height, shrink),
                                    Filter::lanczos));
}

std::vector<NccTemplate> prepare(const LabelledTemplates& templates) {
  std::vector<NccTemplate> prepared;
  prepared.reserve(templates.size());
  for (const auto& t : templates) prepared.emplace_back(t.second);
  return prepared;
}

std::vector<double> best_scores(const Matrix& region, const LabelledTemplates& templates) {
  return best_scores(region, prepare(templates));
}

std::vector<double> best_scores(const Matrix& region, const std::vector<NccTemplate>& prepared) {
  const NccImage image(region);
  // Starting at 0 means that a template with only negative correlations scores the same as one
  // that was skipped.
  std::vector<double> best(prepared.size(), 0.0);
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const NccTemplate& t = prepared[i];
    // Oversized and empty templates have no position to try, and a uniform one has no variation to
    // correlate.
    if (t.rows() > region.rows || t.cols() > region.cols || t.rows() == 0 || t.cols() == 0 || t.uniform())
      continue;
    // Adding rather than subtracting keeps the unsigned sizes from wrapping. The last position
    // counts: 40 region rows and 30 template rows give dy from 0 to 10.
    for (std::size_t dy = 0; dy + t.rows() <= region.rows; ++dy) {
      for (std::size_t dx = 0; dx + t.cols() <= region.cols; ++dx) {
        const double s = image.score(t, dy, dx);
        if (s > best[i]) best[i] = s;
      }
    }
  }
  return best;
}

Detection decide_banner(const std::vector<std::pair<std::string, double>>& scores) {
  if (scores.empty()) return {std::nullopt, 0.0};
  std::vector<std::pair<std::string, double>> ranked = scores;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& l, const auto& r) { return l.second > r.second; });
  // A lone template has no rival, so its margin is its whole score.
  const double second = ranked.size() > 1 ? ranked[1].second : 0.0;
  if (ranked[0].second >= BANNER_MATCH_MIN && ranked[0].second - second >= BANNER_MARGIN_MIN - MARGIN_SLACK)
    return {ranked[0].first, ranked[0].second};
  // The best score is reported even when no label is given.
  return {std::nullopt, ranked[0].second};
}

Detection decide_gametype(const std::vector<std::pair<std::string, double>>& scores) {
  Detection best{std::nullopt, 0.0};
  std::optional<std::string> best_label;
  for (const auto& [label, score] : scores) {
    // The strict comparison lets the first of equal scores win, and scores of 0 leave the label
    // unset. Unlike the banner, no lead over the runner-up is required.
    if (score > best.score) {
      best.score = score;
      best_label = label;
    }
  }
  if (best_label && best.score >= GAMETYPE_MIN) best.label = best_label;
  return best;
}

// Members are initialised in the order the class declares them, so templates_ must be declared
// before prepared_, which is built from it.
GametypeDetector::GametypeDetector(const AssetFolder& assets, const std::string& folder)
    : templates_(load_templates(assets, folder, GT_WORK_SCALE)), prepared_(prepare(templates_)) {}

Detection GametypeDetector::detect(const RgbaImage& region) const {
  if (templates_.empty()) return {std::nullopt, 0.0};
  const Matrix m = shrunk_region(region, GT_WORK_SCALE);
  return decide_gametype(labelled(templates_, best_scores(m, prepared_)));
}

RgbaImage GametypeDetector::crop_region(const RgbaImage& game) {
  return crop_fraction(game, GAMETYPE_REGION);
}

// The factor scales the templates but not the region, to bring templates of another size to the
// region's: 0.75 makes a template's sides about three quarters of what WORK_SCALE alone would
// give.
BannerDetector::BannerDetector(const AssetFolder& assets, const std::string& folder, double template_factor)
    : template_factor_(template_factor),
      templates_(load_templates(assets, folder, WORK_SCALE * template_factor)),
      prepared_(prepare(templates_)) {}

Detection BannerDetector::detect(const RgbaImage& region) const {
  if (templates_.empty()) return {std::nullopt, 0.0};
  const Matrix m = shrunk_region(region, WORK_SCALE);
  return decide_banner(labelled(templates_, best_scores(m, prepared_)));
}

// Expects the whole game picture, since the fractions are taken of its full width and height.
RgbaImage BannerDetector::crop_region(const RgbaImage& game) {
  return crop_fraction(game, BANNER_REGION);
}

}  // namespace quorvel
