#include "vision/map_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/decision_table.h"
#include "vision/npy.h"

namespace quorvel {
namespace {

TEST(MapDecision, AbsoluteScoreAndLead) {
  static const test_support::DecisionCase cases[] = {
      {"exactly 0.62 leading by exactly 0.18", {{"a", 0.44}, {"b", 0.62}}, "b", 0.62},
      {"0.62 leading by 0.17", {{"a", 0.62}, {"b", 0.45}}, std::nullopt, 0.62},
      {"0.95 leading by 0.1", {{"a", 0.85}, {"b", 0.95}}, std::nullopt, 0.95},
      {"equal best scores", {{"a", 0.9}, {"b", 0.9}, {"c", 0.1}}, std::nullopt, 0.9},
      {"just under 0.62", {{"a", 0.6199}, {"b", 0.0}}, std::nullopt, 0.6199},
      {"play: all near zero", {{"a", 0.03}, {"b", -0.02}, {"c", 0.05}}, std::nullopt, 0.05},
      {"a single reference", {{"a", 0.99}}, std::nullopt, 0.0},
      {"none", {}, std::nullopt, 0.0},
  };
  test_support::expect_decisions(decide_map, cases);
}

// An 816 x 459 frame whose logo box (12, 19, 76, 44) holds 1600 pixels.
RgbaImage logo_frame(int blue_pixels, std::uint8_t background) {
  RgbaImage img(816, 459, Rgba{background, background, background, 255});
  int placed = 0;
  for (int y = 19; y < 44 && placed < blue_pixels; ++y)
    for (int x = 12; x < 76 && placed < blue_pixels; ++x, ++placed)
      img.set(x, y, Rgba{0, 22, 255, 255});  // grey 42
  return img;
}

TEST(LoadingScreen, LogoShareAndDarknessAtTheirEdges) {
  EXPECT_DOUBLE_EQ(logo_blue_share(logo_frame(288, 41)), 0.18);
  EXPECT_FALSE(looks_like_loading(logo_frame(288, 41)));  // 18 per cent is not enough
  EXPECT_TRUE(looks_like_loading(logo_frame(289, 41)));
  EXPECT_DOUBLE_EQ(thumbnail_mean(to_grey(logo_frame(289, 42))), 42.0);
  EXPECT_FALSE(looks_like_loading(logo_frame(289, 42)));  // a mean of exactly 42 is not dark enough
  EXPECT_FALSE(looks_like_loading(RgbaImage(5, 5, Rgba{0, 0, 255, 255})));  // logo box without pixels
  // Strongly blue means blue above 110 and above red plus 45, both strictly.
  RgbaImage edge(816, 459, Rgba{10, 10, 10, 255});
  for (int y = 19; y < 44; ++y)
    for (int x = 12; x < 76; ++x) edge.set(x, y, x % 2 ? Rgba{65, 0, 110, 255} : Rgba{66, 0, 111, 255});
  EXPECT_EQ(logo_blue_share(edge), 0.0);
}

TEST(Fingerprint, CentredUnitAndRegionAware) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> v(0, 255);
  RgbaImage frame(1280, 720);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : v(rng));
  const Matrix print = fingerprint(frame);
  ASSERT_EQ(print.rows, 32u);
  ASSERT_EQ(print.cols, 48u);
  double sum = 0, sq = 0;
  for (const double x : print.values) sum += x, sq += x * x;
  EXPECT_NEAR(sum, 0.0, 1e-9);
  EXPECT_NEAR(sq, 1.0, 1e-12);
  const PixelBox load = load_region_box(1280, 720);
  const RgbaImage capture = crop(frame, load.left, load.top, load.right, load.bottom);
  EXPECT_EQ(fingerprint(capture, LOAD_REGION), print);
  EXPECT_EQ(fingerprint(to_grey(frame)), print);  // the colour path converts exactly like to_grey
  EXPECT_EQ(fingerprint(RgbaImage(400, 300, Rgba{9, 9, 9, 255})), Matrix(32, 48));
}

MemoryAssetFolder maps_folder(const std::vector<std::pair<std::string, Matrix>>& maps) {
  MemoryAssetFolder f;
  for (const auto& [name, m] : maps) f.add("maps/" + name, write_npy_f4(m));
  return f;
}

TEST(MapDetector, LoadsReferencesAndRecognisesTheirScreens) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> v(0, 255);
  std::vector<RgbaImage> screens;
  std::vector<std::pair<std::string, Matrix>> refs;
  for (const char* id : {"pit", "guardian", "narrows"}) {
    RgbaImage s(640, 360);
    for (std::size_t i = 0; i < s.pixels.size(); ++i)
      s.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : v(rng));
    refs.emplace_back(std::string(id) + ".npy", fingerprint(s));
    screens.push_back(s);
  }
  MemoryAssetFolder folder = maps_folder(refs);
  folder.add("maps/notes.txt", "x");
  folder.add("maps/upper.NPY", "x");
  const MapDetector detector(folder);
  ASSERT_TRUE(detector.available());
  ASSERT_EQ(detector.references().size(), 3u);
  EXPECT_EQ(detector.references()[0].first, "guardian");  // file-name order
  const char* ids[] = {"pit", "guardian", "narrows"};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Detection d = detector.detect(screens[i]);
    EXPECT_EQ(d.label, ids[i]);
    EXPECT_NEAR(d.score, 1.0, 1e-6);
  }
  EXPECT_EQ(detector.detect(RgbaImage(640, 360, Rgba{30, 30, 30, 255})).label, std::nullopt);

  const MapDetector single(maps_folder({refs[0]}));
  EXPECT_FALSE(single.available());
  EXPECT_EQ(single.detect(screens[0]).score, 0.0);
  EXPECT_FALSE(MapDetector(MemoryAssetFolder{}).available());

  MemoryAssetFolder bad = folder;
  bad.add("maps/zz.npy", "garbage");
  EXPECT_THROW(MapDetector{bad}, NpyError);
  const MapDetector small(maps_folder({refs[0], {"tiny.npy", Matrix(2, 2, 0.5)}}));
  EXPECT_THROW((void)small.scores(screens[0]), std::runtime_error);
}

}  // namespace
}  // namespace quorvel
