// The map learner against any order of what the frames tell it: loading screens (a few diagrams, some
// uniform, some of odd sizes), clocks, match ends and the map held, at times that stall, go back or jump.
// Every map it hands over must be one the player named, with a fingerprint it was shown; and a learned
// fingerprint that passes the check before joining the references must be named by the detector, with the
// references as they then stand in their files, as the map it was learned as.
//
// Input: two bytes an event.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_folder.h"
#include "vision/map_detector.h"
#include "vision/map_learner.h"

using namespace quorvel;

namespace {

const char* const NAMES[] = {"pit", "guardian", "construct", "lockout", "", "Pit", "../pit", "pit "};

// A loading screen's diagram: blocks of one of a few plans, drawn at a size from tiny to ordinary.
GreyImage diagram(std::uint32_t plan, std::uint32_t look) {
  const int w = 4 + static_cast<int>(look % 8) * 24, h = 3 + static_cast<int>(look % 8) * 14;
  GreyImage g(w, h, 20);
  if (plan % 8 == 7) return g;  // uniform
  std::uint32_t s = plan * 2654435761u + 1;
  for (int b = 0; b < 6; ++b) {
    s = s * 1664525u + 1013904223u;
    const int x0 = static_cast<int>(s >> 8) % w, y0 = static_cast<int>(s >> 16) % h;
    const int x1 = std::min(w, x0 + 1 + static_cast<int>(s >> 4) % (w / 2 + 1));
    const int y1 = std::min(h, y0 + 1 + static_cast<int>(s >> 12) % (h / 2 + 1));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) g.at(x, y) = static_cast<std::uint8_t>(90 + 20 * b + (look >> 3) % 4);
  }
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MapLearner learner;
  std::vector<Matrix> shown;       // every fingerprint the learner was handed
  std::vector<std::string> named;  // every map it was told
  static const std::map<std::string, Matrix> shipped = {{"construct", fingerprint(diagram(101, 7))},
                                                        {"lockout", fingerprint(diagram(202, 7))}};
  std::map<std::string, Matrix> references = shipped;  // then what is learned
  MapLearner::Named held;
  double now = 0;

  const auto check = [&](std::optional<LearnedMap> learned) {
    if (!learned) return;
    if (std::find(named.begin(), named.end(), learned->key) == named.end()) std::abort();
    if (std::none_of(shown.begin(), shown.end(),
                     [&](const Matrix& m) { return m.values == learned->print.values; }))
      std::abort();
    std::vector<std::pair<std::string, Matrix>> list(references.begin(), references.end());
    if (map_print_fault(*learned, list)) return;
    references[learned->key] = learned->print;
    MemoryAssetFolder folder;
    for (const auto& [key, print] : references)
      folder.add("maps/" + key + ".npy", LearnedMap{key, print}.bytes());
    const MapDetector detector(folder);
    if (detector.detect_fingerprint(learned->print).label != learned->key) std::abort();
  };

  for (std::size_t at = 0; at + 1 < size; at += 2) {
    const std::uint8_t op = data[at], arg = data[at + 1];
    switch (op >> 5) {
      case 0:
        now += arg / 4.0;
        break;
      case 1:
        now += arg == 0xff ? -30.0 : (arg == 0xfe ? std::numeric_limits<double>::quiet_NaN() : arg * 10.0);
        break;
      default:
        break;
    }
    switch (op % 6) {
      case 0: {
        Matrix print = fingerprint(diagram(arg, op >> 3));
        shown.push_back(print);
        check(learner.unknown_loading(std::move(print), held, now));
        break;
      }
      case 1:
        check(learner.known_loading());
        break;
      case 2:
        learner.clock_seen();
        break;
      case 3:
        check(learner.match_ended());
        break;
      case 4:
        if (arg % 9 == 8) {
          held.reset();
        } else {
          held = NAMES[arg % 8];
          named.push_back(*held);
        }
        [[fallthrough]];
      default:
        check(learner.observe(held, now));
        break;
    }
  }
  return 0;
}
