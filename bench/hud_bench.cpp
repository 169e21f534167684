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

void BM_HudColumn(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  ComposeOptions o;
  o.scale = scale;
  o.assets = &assets_at(scale);
  o.phase = 0.6;
  const std::vector<HudRow> rows = three_rows();
  std::vector<std::uint8_t> bits;
  for (auto _ : state) {
    const HudImage column = compose(rows, "guardian", o);
    bits.resize(column.image.pixels.size());
    premultiply_into(column.image, bits.data());
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_HudColumn)->Arg(75)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_HudColumnComposeOnly(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  ComposeOptions o;
  o.scale = scale;
  o.assets = &assets_at(scale);
  const std::vector<HudRow> rows = three_rows();
  for (auto _ : state) benchmark::DoNotOptimize(compose(rows, "guardian", o));
}
BENCHMARK(BM_HudColumnComposeOnly)->Arg(75)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_HillMarker(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  const Assets& a = assets_at(scale);
  std::vector<std::uint8_t> bits;
  for (auto _ : state) {
    const HudImage hill = compose_hill("SNIPER", 0.37, scale, &a);
    bits.resize(hill.image.pixels.size());
    premultiply_into(hill.image, bits.data());
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_HillMarker)->Arg(75)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_Premultiply(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  ComposeOptions o;
  o.scale = scale;
  o.assets = &assets_at(scale);
  const HudImage column = compose(three_rows(), "guardian", o);
  std::vector<std::uint8_t> bits(column.image.pixels.size());
  for (auto _ : state) {
    premultiply_into(column.image, bits.data());
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_Premultiply)->Arg(75)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_AssetsBuild(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  assets_at(1.0);  // warms the font file read and the generated folder check
  const MemoryAssetFolder folder = test_support::stand_in_folder();
  for (auto _ : state) benchmark::DoNotOptimize(Assets(folder, scale));
}
BENCHMARK(BM_AssetsBuild)->Arg(75)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
