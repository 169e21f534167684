#include "probe.h"

#include "vision/npy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"
#include "vision/map_detector.h"
#include "vision/screen.h"

namespace quorvel::probe {
namespace {

std::string two(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

GameArea area_of(const RgbaImage& shot, std::optional<GameArea> area) {
  return area.value_or(GameArea{0, 0, shot.width, shot.height});
}

RgbaImage cut(const RgbaImage& shot, const GameArea& area, const FracBox& box) {
  const PixelBox p = capture_box(area, box);
  return crop(shot, p.left, p.top, p.right, p.bottom);
}

// "clock: 14:21 861 score 0.93", or "clock: none partial run score 0.91" saying why digits that were
// found give no value ("clock: none score 0.00" when none were).
std::string clock_line(const ClockRead& read) {
  if (!read.value) {
    const std::string_view why =
        read.refusal == ClockRefusal::no_digits ? std::string_view{} : refusal_text(read.refusal);
    return "clock: none " + (why.empty() ? std::string() : std::string(why) + " ") + "score " +
           two(read.score);
  }
  const std::string& digits = read.band.digits;
  const std::size_t n = digits.size();
  const std::string shown = digits.substr(0, n - 2) + ":" + digits.substr(n - 2);
  return "clock: " + shown + " " + std::to_string(*read.value) + " score " + two(read.score);
}

// The screenshot as a screen whose rows are handed over where they lie, as a slice of an array is: the
// large captures of the loading-screen steps cost no copy, as the yardsticks' crops cost none.
class ShotScreen final : public Screen {
 public:
  explicit ShotScreen(const RgbaImage& shot) : shot_(shot), copies_(shot, std::nullopt) {}
  std::optional<GameWindow> find_game_window() const override { return std::nullopt; }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    return copies_.capture_rect(left, top, right, bottom);
  }
  void capture_rows(int left, int top, int right, int bottom, const CaptureRowVisitor& visit) const override {
    if (left < 0 || top < 0 || right > shot_.width || bottom > shot_.height)
      return copies_.capture_rows(left, top, right, bottom, visit);
    for (int y = top; y < bottom; ++y) visit(y - top, shot_.row(y) + static_cast<std::size_t>(left) * 4);
  }

 private:
  const RgbaImage& shot_;
  const ImageScreen copies_;
};

std::string detection_line(const char* name, const Detection& d) {
  if (d.label) return std::string(name) + ": " + *d.label + " score " + two(d.score);
  return std::string(name) + ": none best " + two(d.score);
}

}  // namespace

std::vector<std::string> describe(const RgbaImage& shot, std::optional<GameArea> wanted,
                                  const AssetFolder& assets, std::vector<std::string>& errors) {
  const GameArea area = area_of(shot, wanted);
  std::vector<std::string> lines;
  const ImageScreen screen(shot, std::nullopt);
  try {
    ClockReader reader(assets, screen);
    lines.push_back(clock_line(reader.read_region(cut(shot, area, clock_reader::ROI_FRAC), area.gh)));
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    lines.push_back("clock: none score 0.00");
  }
  const RgbaImage load = cut(shot, area, LOAD_REGION);
  try {
    const MapDetector maps(assets);
    lines.push_back(detection_line("map", maps.detect(load, LOAD_REGION)));
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    lines.push_back("map: none best 0.00");
  }
  lines.push_back(std::string("loading: ") + (looks_like_loading(load, LOAD_REGION) ? "yes" : "no"));
  try {
    const BannerDetector banners(assets);
    lines.push_back(detection_line("banner", banners.detect(cut(shot, area, BANNER_REGION))));
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    lines.push_back("banner: none best 0.00");
  }
  try {
    const GametypeDetector gametypes(assets);
    lines.push_back(detection_line("gametype", gametypes.detect(cut(shot, area, GAMETYPE_REGION))));
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    lines.push_back("gametype: none best 0.00");
  }
  return lines;
}

std::vector<StepTime> bench(const RgbaImage& shot, std::optional<GameArea> wanted, const AssetFolder& assets,
                            int runs) {
  const GameArea area = area_of(shot, wanted);
  const ImageScreen screen(shot, std::nullopt);
  ClockReader reader(assets, screen);
  const ShotScreen rows(shot);
  const MapDetector maps(assets);
  const BannerDetector banners(assets);
  const GametypeDetector gametypes(assets);
  double sink = 0;
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"clock", [&] { sink += reader.read_region(cut(shot, area, clock_reader::ROI_FRAC), area.gh).score; }},
      {"banner", [&] { sink += banners.detect(cut(shot, area, BANNER_REGION)).score; }},
      {"gametype", [&] { sink += gametypes.detect(cut(shot, area, GAMETYPE_REGION)).score; }},
      // The loading-screen steps as the overlay makes them: the map look reads the logo's box and the
      // diagram's rows (keeping their grey when the logo is blue), the loading test the logo's box and,
      // under a blue logo, every row of the load region.
      {"map", [&] { sink += start_map_look(maps, rows, area.gx, area.gy, area.gw, area.gh).found.score; }},
      {"loading", [&] { sink += looks_like_loading(rows, area.gx, area.gy, area.gw, area.gh) ? 1 : 0; }},
  };
  std::vector<StepTime> out;
  for (const auto& [name, run] : steps) {
    run();  // warm-up: loads the clock templates for this height
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      run();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    out.push_back({name, ms.empty() ? 0.0 : ms[ms.size() / 2], ms.empty() ? 0.0 : ms.front()});
  }
  if (sink == -1.0) std::puts("");
  return out;
}

std::string fingerprint_file(const RgbaImage& screenshot, std::optional<GameArea> area) {
  // The game area's own image: its fractions give the same pixel boxes as a capture of the load region.
  const GameArea a = area.value_or(GameArea{0, 0, screenshot.width, screenshot.height});
  const RgbaImage game = crop(screenshot, a.gx, a.gy, a.gx + a.gw, a.gy + a.gh);
  return write_npy_f4(fingerprint(game, std::nullopt));
}

}  // namespace quorvel::probe
