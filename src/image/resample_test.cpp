#include "image/resample.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

const char* name_of(Filter f) {
  switch (f) {
    case Filter::bilinear:
      return "bilinear";
    case Filter::bicubic:
      return "bicubic";
    case Filter::lanczos:
      return "lanczos";
  }
  return "?";
}

GreyImage row_of(std::vector<std::uint8_t> values) {
  GreyImage g(static_cast<int>(values.size()), 1);
  g.pixels = std::move(values);
  return g;
}

TEST(Resize, FlatImagesStayFlatAtEverySize) {
  static const Filter filters[] = {Filter::bilinear, Filter::bicubic, Filter::lanczos};
  static const struct { int w, h; } sizes[] = {{1, 1}, {5, 3}, {16, 16}, {37, 11}, {120, 90}};
  const GreyImage flat(23, 17, 173);
  for (Filter f : filters) {
    for (const auto& s : sizes) {
      const GreyImage out = resize(flat, s.w, s.h, f);
      ASSERT_EQ(out.width, s.w);
      ASSERT_EQ(out.height, s.h);
      for (std::uint8_t v : out.pixels) ASSERT_EQ(v, 173) << name_of(f) << " to " << s.w << "x" << s.h;
    }
  }
}

TEST(Resize, BilinearMatchesHandWorkedValues) {
  // Enlarging 2 -> 4: sample centres at 0.25, 0.75, 1.25, 1.75 of the input; the outer ones fall within
  // half a pixel of the border and take the border pixel alone.
  EXPECT_EQ(resize(row_of({0, 255}), 4, 1, Filter::bilinear).pixels,
            (std::vector<std::uint8_t>{0, 64, 191, 255}));
  // Shrinking 4 -> 2 widens the triangle to two input pixels: weights 0.75, 0.75, 0.25 over 1.75.
  EXPECT_EQ(resize(row_of({0, 0, 255, 255}), 2, 1, Filter::bilinear).pixels,
            (std::vector<std::uint8_t>{36, 219}));
}

TEST(Resize, VerticalPassMatchesTheHorizontalOne) {
  GreyImage column(1, 4);
  column.pixels = {0, 0, 255, 255};
  EXPECT_EQ(resize(column, 1, 2, Filter::bilinear).pixels, (std::vector<std::uint8_t>{36, 219}));
}

TEST(Resize, RingingIsClampedNotWrapped) {
  const GreyImage step = row_of({0, 0, 0, 0, 255, 255, 255, 255});
  for (Filter f : {Filter::bicubic, Filter::lanczos}) {
    const GreyImage out = resize(step, 32, 1, f);
    for (int x = 0; x < 14; ++x) EXPECT_LT(out.at(x, 0), 20) << name_of(f) << " x=" << x;
    for (int x = 18; x < 32; ++x) EXPECT_GT(out.at(x, 0), 235) << name_of(f) << " x=" << x;
    EXPECT_EQ(out.at(0, 0), 0) << name_of(f);
    EXPECT_EQ(out.at(31, 0), 255) << name_of(f);
  }
}

TEST(Resize, ShrinkingAveragesAThinLineInsteadOfDroppingIt) {
  // A one-pixel line shrunk 8 times must still show: a filter that ignores the shrink factor would
  // sample between the lines and lose it.
  GreyImage g(64, 1, 0);
  for (int x = 3; x < 64; x += 8) g.at(x, 0) = 255;
  const GreyImage out = resize(g, 8, 1, Filter::lanczos);
  for (int x = 1; x < 7; ++x) EXPECT_NEAR(out.at(x, 0), 32, 3) << x;
}

TEST(Resize, RgbaKeepsTransparentColourOutOfTheMix) {
  RgbaImage img(2, 1);
  img.set(0, 0, {255, 0, 0, 0});
  img.set(1, 0, {0, 0, 255, 255});
  const RgbaImage out = resize(img, 6, 1, Filter::bicubic);
  for (int x = 0; x < 6; ++x) {
    const Rgba p = out.at(x, 0);
    if (p.a == 0) continue;
    EXPECT_EQ(p.r, 0) << x;
    EXPECT_EQ(p.b, 255) << x;
  }
  EXPECT_EQ(out.at(5, 0), (Rgba{0, 0, 255, 255}));
}

TEST(Resize, GreyAndOpaqueColourTakeTheSameValues) {
  // The one-channel path is worked separately (eight taps at a time); an opaque grey colour image through
  // the general path must come out with the very same values, for every filter, shrinking and growing.
  std::mt19937 rng(5);
  GreyImage grey(203, 37);
  for (auto& v : grey.pixels) v = static_cast<std::uint8_t>(rng());
  const RgbaImage colour = to_rgba(grey);
  static const struct { int w, h; } sizes[] = {{48, 32}, {9, 37}, {203, 5}, {1, 1}, {410, 80}, {202, 36}};
  for (Filter f : {Filter::bilinear, Filter::bicubic, Filter::lanczos}) {
    for (const auto& size : sizes) {
      const GreyImage g = resize(grey, size.w, size.h, f);
      const RgbaImage c = resize(colour, size.w, size.h, f);
      for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
          ASSERT_EQ(g.at(x, y), c.at(x, y).r)
              << static_cast<int>(f) << " " << size.w << "x" << size.h << " at " << x << "," << y;
    }
  }
}

TEST(Resize, LuminanceOfABoxEqualsResizingItsGreyCrop) {
  std::mt19937 rng(9);
  RgbaImage image(97, 61);
  for (auto& b : image.pixels) b = static_cast<std::uint8_t>(rng());
  static const struct {
    int left, top, right, bottom, w, h;
  } cases[] = {{0, 0, 97, 61, 64, 36},
               {13, 7, 90, 58, 48, 32},
               {5, 5, 37, 20, 32, 60},
               {0, 0, 97, 61, 97, 30},
               {3, 4, 4, 5, 2, 2}};
  for (Filter f : {Filter::bilinear, Filter::lanczos}) {
    for (const auto& c : cases) {
      const GreyImage want = resize(to_grey(crop(image, c.left, c.top, c.right, c.bottom)), c.w, c.h, f);
      EXPECT_EQ(resize_luminance(image, c.left, c.top, c.right, c.bottom, c.w, c.h, f), want)
          << name_of(f) << " box " << c.left << "," << c.top << " to " << c.w << "x" << c.h;
    }
  }
  EXPECT_THROW(resize_luminance(image, -1, 0, 10, 10, 4, 4, Filter::bilinear), std::invalid_argument);
  EXPECT_THROW(resize_luminance(image, 0, 0, 98, 10, 4, 4, Filter::bilinear), std::invalid_argument);
}

TEST(Resize, EveryKernelOfTheRowPassGivesTheScalarImage) {
  // Sizes the screen readers shrink by (a load region to a thumbnail, a banner region by 0.34) and odd
  // ones either side of the kernels' steps; noise with hard edges so the negative lobes clamp.
  static const struct {
    int w, h, out_w, out_h;
  } sizes[] = {{1280, 40, 64, 2}, {582, 19, 198, 7}, {1011, 9, 48, 3}, {37, 5, 11, 5},
               {17, 3, 16, 2},    {9, 2, 20, 2},     {300, 4, 299, 1}, {65, 3, 3, 3}};
  static const Filter filters[] = {Filter::bilinear, Filter::bicubic, Filter::lanczos};
  std::mt19937 random(22);
  for (const auto& size : sizes) {
    GreyImage image(size.w, size.h);
    for (std::uint8_t& v : image.pixels)
      v = (random() % 3 == 0) ? 255 : static_cast<std::uint8_t>(random() % 64);
    for (const Filter filter : filters) {
      const auto run = [&](SimdLevel level) {
        GreyRowResizer r(size.w, size.h, size.out_w, size.out_h, filter, level);
        for (int y = 0; y < size.h; ++y) r.add_row(image.row(y));
        return r.finish();
      };
      const GreyImage scalar = run(SimdLevel::scalar);
      for (const SimdLevel level : simd_levels())
        EXPECT_EQ(run(level), scalar) << simd_name(level) << " " << name_of(filter) << " " << size.w << "x"
                                      << size.h << " to " << size.out_w << "x" << size.out_h;
    }
  }
}

TEST(Resize, InputWeightsAddUpToTheOutputs) {
  // Each output's weights sum to about one, so the inputs' sums add up to the number of outputs; a
  // bilinear shrink weighs no input negatively, a Lanczos one does.
  static const struct {
    int in, out;
    Filter filter;
    bool negative;
  } cases[] = {{1280, 64, Filter::bilinear, false},
               {1296, 36, Filter::bilinear, false},
               {37, 37, Filter::lanczos, false},
               {582, 198, Filter::lanczos, true},
               {9, 20, Filter::bilinear, false}};
  for (const auto& c : cases) {
    const InputWeights w = input_weights(c.in, c.out, c.filter);
    ASSERT_EQ(w.per_input.size(), static_cast<std::size_t>(c.in));
    double total = 0;
    for (const double v : w.per_input) total += v;
    EXPECT_NEAR(total, c.out, 1e-4 * c.out) << c.in << " to " << c.out;
    EXPECT_NEAR(w.largest_output_sum, 1.0, 1e-5) << c.in << " to " << c.out;
    EXPECT_EQ(w.negative, c.negative) << c.in << " to " << c.out;
  }
}

TEST(Resize, RejectsEmptyInputAndEmptyTargets) {
  EXPECT_THROW(resize(GreyImage{}, 3, 3, Filter::bilinear), std::invalid_argument);
  EXPECT_THROW(resize(GreyImage(3, 3), 0, 3, Filter::bilinear), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel
