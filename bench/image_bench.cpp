// Image toolkit steps on screen-sized inputs: grey conversion of a 2560 x 1440 capture and Lanczos
// resampling of a clock-sized region.

#include <benchmark/benchmark.h>

#include "image/blur.h"
#include "image/image.h"
#include "image/resample.h"

namespace quorvel {
namespace {

RgbaImage pattern(int w, int h) {
  RgbaImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set(x, y,
              {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x ^ y),
               static_cast<std::uint8_t>(y * 3), 255});
  return img;
}

void BM_ToGreyFullScreen(benchmark::State& state) {
  const RgbaImage img = pattern(2560, 1440);
  for (auto _ : state) benchmark::DoNotOptimize(to_grey(img));
}
BENCHMARK(BM_ToGreyFullScreen)->Unit(benchmark::kMillisecond);

void BM_LanczosClockRegion(benchmark::State& state) {
  const GreyImage img = to_grey(pattern(180, 60));  // a 1080p clock region up to the reference size
  for (auto _ : state) benchmark::DoNotOptimize(resize(img, 240, 80, Filter::lanczos));
}
BENCHMARK(BM_LanczosClockRegion)->Unit(benchmark::kMicrosecond);

void BM_GaussianBlurColumnAlpha(benchmark::State& state) {
  const GreyImage img = to_grey(pattern(203, 248));
  for (auto _ : state) benchmark::DoNotOptimize(gaussian_blur(img, 2.5));
}
BENCHMARK(BM_GaussianBlurColumnAlpha)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
