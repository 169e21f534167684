// Screen reading after capture, on simulated screens: a clock read (crop of the region, grey, band,
// decode) at 1080, 1440 and 2160; a banner look; a gametype look; a map look (fingerprint, scores and
// the loading test on a 1280 x 1296 capture).

#include <benchmark/benchmark.h>

#include "gamesim/gamesim.h"
#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"
#include "vision/map_detector.h"
#include "vision/screen.h"

namespace quorvel {
namespace {

using sim::Frame;

RgbaImage game_frame(int gh) {
  Frame f(gh * 16 / 9, gh);
  f.backdrop(sim::Backdrop::scene, 3);
  sim::draw_clock(f, sim::standin_glyphs(), 861);
  sim::draw_banner(f, "one_minute");
  sim::draw_gametype(f, "king");
  return f.image();
}

RgbaImage cut(const RgbaImage& shot, int gh, const FracBox& box) {
  const PixelBox p = capture_box(GameArea{0, 0, shot.width, gh}, box);
  return crop(shot, p.left, p.top, p.right, p.bottom);
}

void BM_ClockRead(benchmark::State& state) {
  const int gh = static_cast<int>(state.range(0));
  const RgbaImage shot = game_frame(gh);
  const ImageScreen screen(shot, std::nullopt);
  ClockReader reader(sim::standin_asset_folder(), screen);
  (void)reader.decode_region(cut(shot, gh, clock_reader::ROI_FRAC), gh);  // templates cached per height
  for (auto _ : state) {
    const BandRead r = reader.decode_region(cut(shot, gh, clock_reader::ROI_FRAC), gh);
    benchmark::DoNotOptimize(r.score);
  }
}
BENCHMARK(BM_ClockRead)->Arg(1080)->Arg(1440)->Arg(2160)->Unit(benchmark::kMillisecond);

void BM_BannerLook(benchmark::State& state) {
  const RgbaImage shot = game_frame(1440);
  const BannerDetector banners(sim::standin_asset_folder());
  for (auto _ : state) benchmark::DoNotOptimize(banners.detect(cut(shot, 1440, BANNER_REGION)).score);
}
BENCHMARK(BM_BannerLook)->Unit(benchmark::kMillisecond);

void BM_GametypeLook(benchmark::State& state) {
  const RgbaImage shot = game_frame(1440);
  const GametypeDetector gametypes(sim::standin_asset_folder());
  for (auto _ : state) benchmark::DoNotOptimize(gametypes.detect(cut(shot, 1440, GAMETYPE_REGION)).score);
}
BENCHMARK(BM_GametypeLook)->Unit(benchmark::kMillisecond);

// A 2560 x 1440 game area's load region (1280 x 1296) showing a loading screen.
const RgbaImage& loading_capture() {
  static const RgbaImage capture = [] {
    Frame f(2560, 1440, load_region_box(2560, 1440));
    sim::draw_loading(f, "narrows", 1);
    return f.image();
  }();
  return capture;
}

// The map look: fingerprint of the diagram and the score of every reference.
void BM_MapLook(benchmark::State& state) {
  const RgbaImage& capture = loading_capture();
  const MapDetector maps(sim::standin_asset_folder());
  for (auto _ : state) {
    const Detection d = maps.detect(capture, LOAD_REGION);
    benchmark::DoNotOptimize(d.score);
  }
}
BENCHMARK(BM_MapLook)->Unit(benchmark::kMillisecond);

// The loading-screen test on the same capture (logo share, then the whole capture's thumbnail).
void BM_LoadingTest(benchmark::State& state) {
  const RgbaImage& capture = loading_capture();
  for (auto _ : state) benchmark::DoNotOptimize(looks_like_loading(capture, LOAD_REGION));
}
BENCHMARK(BM_LoadingTest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
