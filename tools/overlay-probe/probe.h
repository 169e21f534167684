#pragma once
// What each screen reader sees in a screenshot, one line each, and how long each step takes.

#include <optional>
#include <string>
#include <vector>

#include "assets/asset_folder.h"
#include "image/image.h"
#include "vision/game_window.h"

namespace quorvel::probe {

// The lines "clock: ...", "map: ...", "loading: ...", "banner: ...", "gametype: ..." for a screenshot in
// which `area` (the whole image when absent) is the game area. Problems with the assets are written
// to `errors`.
std::vector<std::string> describe(const RgbaImage& screenshot, std::optional<GameArea> area,
                                  const AssetFolder& assets, std::vector<std::string>& errors);

// The map fingerprint of a loading screen in the screenshot's game area, as the bytes of a maps/*.npy
// reference file.
std::string fingerprint_file(const RgbaImage& screenshot, std::optional<GameArea> area);

struct StepTime {
  std::string step;
  double median_ms;
  double min_ms;
};
// Times each step over `runs` runs after a warm-up: the crop of its region (the loading-screen steps read
// the screenshot's rows in place, as the overlay's capture hands them over), grey, resize, matching.
std::vector<StepTime> bench(const RgbaImage& screenshot, std::optional<GameArea> area,
                            const AssetFolder& assets, int runs);

}  // namespace quorvel::probe
