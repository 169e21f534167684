// The banner learner against hostile captures of a small banner region: scenes of any level, a bar of any
// place, size and level that comes, goes, moves or fades, captures of another size, too few or none on a
// side, and an optional template the detector already holds. Nothing may crash or hang, and a template
// it keeps, read back from its file as the detector loads it, must name the banner in the last capture
// after the instant (which has always settled) and match no capture before it.
//
// Input: a header (region size, label, a held template, capture counts), then four bytes a capture.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/asset_folder.h"
#include "fuzz_input.h"
#include "image/png.h"
#include "vision/banner_learner.h"

using namespace quorvel;

namespace {

// A capture: a scene of seeded blotches around `level`, and a bar [x0, x1) x [y0, y1) of `ink` with a
// darker rule inside it (a banner has an inner shape for the detector to lock on to).
RgbaImage region(int w, int h, std::uint32_t seed, int level, int x0, int y0, int x1, int y1, int ink) {
  RgbaImage out(w, h);
  std::uint32_t s = seed * 2654435761u + 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      int v = level + static_cast<int>((s >> 24) % 41) - 20;
      if (x >= x0 && x < x1 && y >= y0 && y < y1) v = (y - y0) * 3 < (y1 - y0) && x % 4 ? ink / 2 : ink;
      const auto g = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      std::uint8_t* p = out.pixels.data() + 4 * (static_cast<std::size_t>(y) * w + x);
      p[0] = p[1] = p[2] = g;
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const int w = 24 + static_cast<int>(in.next() % 40), h = 12 + static_cast<int>(in.next() % 24);
  const std::string label = in.next() % 2 ? "one_minute" : "game_over";
  const std::uint32_t held = in.next();
  const int befores = static_cast<int>(in.next() % 6), afters = static_cast<int>(in.next() % 10);
  // The banner as it settles: most of the region, away from its edges.
  const int bx0 = 3 + static_cast<int>(in.next() % 4), by0 = 3 + static_cast<int>(in.next() % 3);
  const int bx1 = w - 3 - static_cast<int>(in.next() % 4), by1 = h - 3 - static_cast<int>(in.next() % 3);
  const int ink = 140 + static_cast<int>(in.next() % 116);

  LabelledTemplates current;
  if (held % 3 != 0) {
    // A template the detector holds already, of this banner or another.
    MemoryAssetFolder folder;
    const RgbaImage bar =
        region(bx1 - bx0 + 6, by1 - by0 + 6, held, 40, 3, 3, bx1 - bx0 + 3, by1 - by0 + 3, ink);
    folder.add(held % 3 == 1 ? "banners/" + label + ".png" : "banners/zz_other.png",
               encode_png(to_grey(bar)));
    current = load_templates(folder, "banners", WORK_SCALE);
  }

  BannerLearner learner(label);
  std::vector<RgbaImage> before, after;
  for (int i = 0; i < befores + afters; ++i) {
    const std::uint32_t kind = in.next(), seed = in.next(), level = in.next(), shift = in.next();
    int cw = w, ch = h;
    if (kind == 0xff) cw = 1 + static_cast<int>(seed % 80), ch = 1 + static_cast<int>(level % 40);
    const bool is_after = i >= befores;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, bar = ink;
    if (is_after && (kind & 0x80) == 0) {
      // The bar, moving in by `shift` pixels or fading in on the first captures.
      const int dx = static_cast<int>(shift % 8) - 4;
      const bool fading = (kind & 0x40) != 0 && i + 1 < befores + afters;
      x0 = bx0 + (fading ? dx : 0), x1 = bx1 + (fading ? dx : 0), y0 = by0, y1 = by1;
      if ((kind & 0x20) != 0) bar = static_cast<int>(level);
    } else if (!is_after && (kind & 0x80) != 0) {
      x0 = bx0, x1 = bx1, y0 = by0, y1 = by1, bar = static_cast<int>(level);  // a bar already there
    }
    const int scene = (kind & 0x10) != 0 ? static_cast<int>(level) : 60;
    RgbaImage r = region(cw, ch, seed, scene, x0, y0, x1, y1, bar);
    if (is_after) {
      learner.add_after(r);
      after.push_back(std::move(r));
    } else {
      learner.add_before(r);
      before.push_back(std::move(r));
    }
  }

  const BannerLearning learning = learner.finish(current);
  if (!learning.file) {
    if (learning.reason.empty()) std::abort();
    return 0;
  }
  if (learning.file->first != "banners/" + label + ".png") std::abort();
  MemoryAssetFolder folder;
  folder.add(learning.file->first, learning.file->second);
  LabelledTemplates set;
  for (const auto& t : current) {
    if (t.first != label) set.push_back(t);
  }
  const LabelledTemplates learned = load_templates(folder, "banners", WORK_SCALE);
  if (learned.size() != 1) std::abort();
  set.push_back(learned.front());
  std::sort(set.begin(), set.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  const std::vector<double> best = best_scores(shrunk_region(after.back(), WORK_SCALE), set);
  std::vector<std::pair<std::string, double>> scores;
  for (std::size_t i = 0; i < set.size(); ++i) scores.emplace_back(set[i].first, best[i]);
  if (decide_banner(scores).label != label) std::abort();
  for (const RgbaImage& c : before) {
    if (best_scores(shrunk_region(c, WORK_SCALE), learned).front() >= BANNER_MATCH_MIN) std::abort();
  }
  return 0;
}
