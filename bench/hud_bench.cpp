// The HUD pictures composed five times a second: the column (three rows, tilted) and the hill marker,
// each followed by the premultiply the layered window needs into the bits it keeps, at the scales of
// 1080p, 1440p and 2160p game areas (range(0) is the scale in percent).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "display/hud/hud_compose.h"
#include "display/hud/premultiply.h"
#include "settings/file_system.h"
#include "support/hud_test_fixtures.h"

namespace quorvel {
namespace {

// The generated asset folder beside the build's bench folder, or in-memory stand-ins of the same sizes.
const Assets& assets_at(double scale) {
  static std::map<double, std::unique_ptr<Assets>> sets;
  auto& slot = sets[scale];
  if (!slot) {
    const std::filesystem::path generated = executable_dir() / ".." / "overlay_assets";
    if (std::filesystem::exists(generated / "glyphs" / "0.png")) {
      slot = std::make_unique<Assets>(*AssetFolder::directory(generated), scale);
    } else {
      slot = std::make_unique<Assets>(test_support::stand_in_folder(), scale);
    }
  }
  return *slot;
}

std::vector<HudRow> three_rows() {
  return {{"sniper", "2:15", 0.4, false, false},
          {"rockets", "0:12", 0.9, false, true},
          {"camo", "UP", 1.0, true, false}};
}

double scale_of(const benchmark::State& state) {
  return static_cast<double>(state.range(0)) / 100.0;
}

ComposeOptions options_at(double scale) {
  ComposeOptions o;
  o.scale = scale;
  o.assets = &assets_at(scale);
  return o;
}

// What the layered window does with each picture: premultiplied into bits it keeps between frames.
void premultiply_kept(const RgbaImage& image, std::vector<std::uint8_t>& bits) {
  bits.resize(image.pixels.size());
  premultiply_into(image, bits.data());
  benchmark::DoNotOptimize(bits.data());
}

// Each case at the scales of 1080p, 1440p and 2160p game areas.
void at_scales(benchmark::internal::Benchmark* b) {
  b->Arg(75)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);
}

void BM_HudColumn(benchmark::State& state) {
  ComposeOptions o = options_at(scale_of(state));
  o.phase = 0.6;
  const std::vector<HudRow> rows = three_rows();
  std::vector<std::uint8_t> bits;
  for (auto _ : state) premultiply_kept(compose(rows, "guardian", o).image, bits);
}
BENCHMARK(BM_HudColumn)->Apply(at_scales);

void BM_HudColumnComposeOnly(benchmark::State& state) {
  const ComposeOptions o = options_at(scale_of(state));
  const std::vector<HudRow> rows = three_rows();
  for (auto _ : state) benchmark::DoNotOptimize(compose(rows, "guardian", o));
}
BENCHMARK(BM_HudColumnComposeOnly)->Apply(at_scales);

void BM_HillMarker(benchmark::State& state) {
  const double scale = scale_of(state);
  const Assets& a = assets_at(scale);
  std::vector<std::uint8_t> bits;
  for (auto _ : state) premultiply_kept(compose_hill("SNIPER", 0.37, scale, &a).image, bits);
}
BENCHMARK(BM_HillMarker)->Apply(at_scales);

void BM_Premultiply(benchmark::State& state) {
  const HudImage column = compose(three_rows(), "guardian", options_at(scale_of(state)));
  std::vector<std::uint8_t> bits;
  for (auto _ : state) premultiply_kept(column.image, bits);
}
BENCHMARK(BM_Premultiply)->Apply(at_scales);

void BM_AssetsBuild(benchmark::State& state) {
  const double scale = scale_of(state);
  assets_at(1.0);  // warms the font file read and the generated folder check
  const MemoryAssetFolder folder = test_support::stand_in_folder();
  for (auto _ : state) benchmark::DoNotOptimize(Assets(folder, scale));
}
BENCHMARK(BM_AssetsBuild)->Arg(75)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
