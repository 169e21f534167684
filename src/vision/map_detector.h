#pragma once
// Recognises the map being loaded from the blue schematic plan of its loading screen, by correlating
// a 48 x 32 fingerprint of the plan with one stored fingerprint per map; and tells a loading screen
// from play whatever the map. Both fail closed: an absolute score and a lead over the runner-up.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_folder.h"
#include "image/image.h"
#include "vision/game_window.h"
#include "vision/matrix.h"
#include "vision/screen.h"

namespace quorvel {

inline constexpr FracBox SCHEMATIC{0.075, 0.14, 0.47, 0.86};
inline constexpr int HASH_W = 48;
inline constexpr int HASH_H = 32;
inline constexpr FracBox LOGO_REGION{0.0156, 0.0417, 0.0938, 0.0972};
inline constexpr double LOGO_MIN_BLUE = 0.18;
inline constexpr double LOADING_MAX_LUM = 42.0;
inline constexpr FracBox LOAD_REGION{0.0, 0.0, 0.5, 0.9};
inline constexpr double MAP_MATCH_MIN = 0.62;
inline constexpr double MAP_MARGIN_MIN = 0.18;
// Slack for comparing a lead (a difference of two scores) with its margin, so that a lead that is
// exactly the margin in decimals is not lost to binary rounding.
inline constexpr double MARGIN_SLACK = 1e-12;

struct Detection {
  std::optional<std::string> label;
  double score = 0.0;
};

// The 32 x 48 fingerprint of the schematic in an image of `region` of the game area (the whole game
// area when absent): mean 0 and norm 1, or all zeros when the crop is uniform.
Matrix fingerprint(const RgbaImage& image, std::optional<FracBox> region = std::nullopt);
// The same from the grey image, for callers that already converted it.
Matrix fingerprint(const GreyImage& grey, std::optional<FracBox> region = std::nullopt);
PixelBox load_region_box(int gw, int gh);
bool looks_like_loading(const RgbaImage& image, std::optional<FracBox> region = std::nullopt);

// Shares of the loading test, for tools that explain a verdict.
double logo_blue_share(const RgbaImage& image, std::optional<FracBox> region = std::nullopt);
double thumbnail_mean(const GreyImage& grey);

// The map decision from scores in file-name order: nothing unless there are two references, the best is
// at least 0.62 and leads the second by at least 0.18.
Detection decide_map(const std::vector<std::pair<std::string, double>>& scores);

class MapDetector {
 public:
  // Loads every "*.npy" of the folder in file-name order; an unreadable file fails with NpyError.
  explicit MapDetector(const AssetFolder& assets, const std::string& folder = "maps");
  bool available() const { return references_.size() >= 2; }
  // Score of every reference in file-name order; a reference not 32 x 48 fails with std::runtime_error.
  std::vector<std::pair<std::string, double>> scores(const RgbaImage& image,
                                                     std::optional<FracBox> region = std::nullopt) const;
  Detection detect(const RgbaImage& image, std::optional<FracBox> region = std::nullopt) const;
  // detect() for a fingerprint already made.
  Detection detect_fingerprint(const Matrix& print) const;
  const std::vector<std::pair<std::string, Matrix>>& references() const { return references_; }

 private:
  std::vector<std::pair<std::string, double>> scores_of(const Matrix& print) const;
  std::vector<std::pair<std::string, Matrix>> references_;
};

// One loading-screen look at the game area (gx, gy, gw, gh) of `screen`: what capturing the load region
// whole and asking detect(capture, LOAD_REGION), then, when that names no map,
// looks_like_loading(capture, LOAD_REGION) answers. It reads the same pixels with less: the logo's box
// first, then only the diagram's box unless the logo is blue enough for a loading screen, and when the
// whole region is needed its grey is made once for both the fingerprint and the thumbnail.
struct LoadingLook {
  Detection found;
  bool loading = false;  // asked only when `found` names no map
};
// Fails with CaptureError when a capture fails, and like detect() for a reference of the wrong shape.
LoadingLook look_for_map(const MapDetector& detector, const Screen& screen, int gx, int gy, int gw, int gh);

// The loading test of a look whose diagram named no map under a blue logo, left for later: it holds the
// diagram's grey, and finish() captures the rest of the load region around it and answers
// looks_like_loading for the whole region. Splitting the look there halves the longest time one frame
// spends looking.
class LoadingTest {
 public:
  LoadingTest(PixelBox region, PixelBox diagram, GreyImage diagram_grey);
  // Fails with CaptureError when a capture fails.
  bool finish(const Screen& screen) const;

 private:
  PixelBox region_;   // the load region on the desktop
  PixelBox diagram_;  // the diagram's box inside it
  GreyImage grey_;    // the diagram's grey
};

// looks_like_loading() of the game area's load region, read from the screen: the logo's box first, then,
// under a blue logo, the region's rows turned grey and shrunk as the capture hands them over. Fails with
// CaptureError when a capture fails.
bool looks_like_loading(const Screen& screen, int gx, int gy, int gw, int gh);

// The first half of look_for_map: the map, and either the loading verdict or the test still to make.
struct MapLookStart {
  Detection found;
  bool loading = false;             // when `rest` is empty
  std::optional<LoadingTest> rest;  // set only when `found` names no map and the logo is blue
  Matrix print;                     // the diagram's fingerprint, which the map learner keeps
};
MapLookStart start_map_look(const MapDetector& detector, const Screen& screen, int gx, int gy, int gw,
                            int gh);

}  // namespace quorvel
