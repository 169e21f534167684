#pragma once
// Two narrow questions about the game's HUD, answered by normalised correlation of stored grey
// templates over every placement in a fixed region: is the gametype King of the Hill, and which of
// the three announcement banners is showing. Both work on shrunken images and fail closed.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_folder.h"
#include "image/image.h"
#include "vision/game_window.h"
#include "vision/map_detector.h"
#include "vision/matrix.h"
#include "vision/ncc.h"

namespace quorvel {

inline constexpr FracBox GAMETYPE_REGION{0.7914, 0.8153, 0.9375, 0.8764};
inline constexpr double GAMETYPE_MIN = 0.75;
inline constexpr double GT_WORK_SCALE = 0.5;
inline constexpr FracBox BANNER_REGION{0.0512, 0.6514, 0.2785, 0.734};
inline constexpr double BANNER_MATCH_MIN = 0.7;
inline constexpr double BANNER_MARGIN_MIN = 0.1;
inline constexpr double WORK_SCALE = 0.34;

// What each banner label tells the frame driver: the clock's value in seconds, or nothing for the end.
struct BannerMeaning {
  std::string_view label;
  std::optional<int> clock_seconds;
};
inline constexpr BannerMeaning MEANING[] = {
    {"one_minute", 60},
    {"thirty_seconds", 30},
    {"game_over", std::nullopt},
};

// Labelled templates, in ascending file-name order.
using LabelledTemplates = std::vector<std::pair<std::string, Matrix>>;

// Every "*.png" of a folder, grey, Lanczos-shrunk by `shrink`; an undecodable file fails.
LabelledTemplates load_templates(const AssetFolder& assets, const std::string& folder, double shrink);
// A region image in grey, Lanczos-shrunk by `shrink`, as a matrix.
Matrix shrunk_region(const RgbaImage& region, double shrink);
// The best score of each template over every placement (0.0 when none fits or all correlate
// negatively), and for all templates together the first placement reaching the overall best.
std::vector<double> best_scores(const Matrix& region, const LabelledTemplates& templates);
// The same with the templates centred and normalised beforehand (one per template, in the same order).
std::vector<double> best_scores(const Matrix& region, const std::vector<NccTemplate>& prepared);
std::vector<NccTemplate> prepare(const LabelledTemplates& templates);

// The banner decision from best scores in label order: best at least 0.7 leading the next by 0.1.
Detection decide_banner(const std::vector<std::pair<std::string, double>>& scores);
// The gametype decision: one best over all templates (the earliest wins ties), at least 0.75.
Detection decide_gametype(const std::vector<std::pair<std::string, double>>& scores);

class GametypeDetector {
 public:
  explicit GametypeDetector(const AssetFolder& assets, const std::string& folder = "gametypes");
  bool available() const { return !templates_.empty(); }
  Detection detect(const RgbaImage& region) const;
  static RgbaImage crop_region(const RgbaImage& game);
  const LabelledTemplates& templates() const { return templates_; }

 private:
  LabelledTemplates templates_;
  std::vector<NccTemplate> prepared_;
};

class BannerDetector {
 public:
  explicit BannerDetector(const AssetFolder& assets, const std::string& folder = "banners",
                          double template_factor = 1.0);
  bool available() const { return !templates_.empty(); }
  Detection detect(const RgbaImage& region) const;
  static RgbaImage crop_region(const RgbaImage& game);
  const LabelledTemplates& templates() const { return templates_; }
  double template_factor() const { return template_factor_; }

 private:
  double template_factor_;
  LabelledTemplates templates_;
  std::vector<NccTemplate> prepared_;
};

}  // namespace quorvel
