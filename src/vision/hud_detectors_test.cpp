#include "vision/hud_detectors.h"

#include <gtest/gtest.h>

#include <random>

#include "image/png.h"
#include "image/resample.h"
#include "support/decision_table.h"

namespace quorvel {
namespace {

TEST(BannerDecision, AbsoluteScoreAndLead) {
  static const test_support::DecisionCase cases[] = {
      {"exactly 0.7 leading by exactly 0.1", {{"game_over", 0.6}, {"one_minute", 0.7}}, "one_minute", 0.7},
      {"0.7 leading by 0.09", {{"game_over", 0.61}, {"one_minute", 0.7}}, std::nullopt, 0.7},
      {"just under 0.7", {{"game_over", 0.0}, {"one_minute", 0.6999}}, std::nullopt, 0.6999},
      {"one template: the runner-up counts as 0", {{"one_minute", 0.7}}, "one_minute", 0.7},
      {"equal best scores", {{"game_over", 0.9}, {"thirty_seconds", 0.9}}, std::nullopt, 0.9},
      {"no templates", {}, std::nullopt, 0.0},
  };
  test_support::expect_decisions(decide_banner, cases);
}

TEST(GametypeDecision, BestOverAllWithoutMargin) {
  static const test_support::DecisionCase cases[] = {
      {"exactly 0.75", {{"king", 0.75}}, "king", 0.75},
      {"just under", {{"king", 0.7499}}, std::nullopt, 0.7499},
      {"earlier label wins a tie", {{"ball", 0.8}, {"king", 0.8}}, "ball", 0.8},
      {"nothing positive", {{"king", 0.0}}, std::nullopt, 0.0},
  };
  test_support::expect_decisions(decide_gametype, cases);
}

Matrix noise(std::size_t rows, std::size_t cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> v(0, 255);
  Matrix m(rows, cols);
  for (double& x : m.values) x = v(rng);
  return m;
}

TEST(TemplateSearch, BestPlacementPerTemplate) {
  Matrix region = noise(20, 30, 1);
  const Matrix t = noise(6, 8, 2);
  for (std::size_t r = 0; r < 6; ++r)
    for (std::size_t c = 0; c < 8; ++c) region.at(9 + r, 17 + c) = t.at(r, c);
  Matrix negative = t;
  for (double& x : negative.values) x = 255 - x;
  Matrix tall(21, 3, 0.0);
  tall.at(0, 0) = 1;
  const LabelledTemplates templates = {{"a", t}, {"b", tall}, {"c", Matrix(4, 4, 7.0)}};
  const std::vector<double> best = best_scores(region, templates);
  EXPECT_NEAR(best[0], 1.0, 1e-12);
  EXPECT_EQ(best[1], 0.0);  // does not fit
  EXPECT_EQ(best[2], 0.0);  // uniform
  // A region where every window correlates negatively scores 0.0.
  EXPECT_EQ(best_scores(negative, {{"a", t}})[0], 0.0);
}

TEST(HudDetectors, LoadShrinkAndFindTheirTemplates) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> v(0, 255);
  // A banner region of a 1440-high game area, with a textured banner in it.
  RgbaImage region(581, 118, Rgba{90, 90, 90, 255});
  for (int y = 30; y < 90; ++y)
    for (int x = 40; x < 500; ++x) {
      const auto g = static_cast<std::uint8_t>(v(rng));
      region.set(x, y, Rgba{g, g, g, 255});
    }
  const RgbaImage banner = crop(region, 50, 0, 550, 100);  // offsets that shrink to whole pixels
  MemoryAssetFolder folder;
  folder.add("banners/one_minute.png", encode_png(to_grey(banner)));
  folder.add("banners/readme.txt", "x");
  folder.add("gametypes/king.png", encode_png(to_grey(banner)));
  const BannerDetector banners(folder);
  ASSERT_TRUE(banners.available());
  ASSERT_EQ(banners.templates().size(), 1u);
  EXPECT_EQ(banners.templates()[0].second.cols, 170u);
  EXPECT_EQ(banners.templates()[0].second.rows, 34u);
  const Detection seen = banners.detect(region);
  EXPECT_EQ(seen.label, "one_minute");
  EXPECT_GT(seen.score, 0.9);
  const Detection absent = banners.detect(RgbaImage(581, 118, Rgba{90, 90, 90, 255}));
  EXPECT_EQ(absent.label, std::nullopt);
  EXPECT_EQ(absent.score, 0.0);

  const GametypeDetector gametypes(folder);
  ASSERT_TRUE(gametypes.available());
  EXPECT_EQ(gametypes.templates()[0].second.cols, 250u);
  EXPECT_EQ(gametypes.detect(region).label, "king");

  const MemoryAssetFolder empty;
  EXPECT_FALSE(BannerDetector(empty).available());
  EXPECT_EQ(BannerDetector(empty).detect(region).score, 0.0);
  EXPECT_FALSE(GametypeDetector(empty).available());
  MemoryAssetFolder broken;
  broken.add("gametypes/king.png", "no");
  EXPECT_THROW(GametypeDetector{broken}, std::runtime_error);

  // crop_region cuts the detector's box out of a whole game area.
  const RgbaImage game(2560, 1440);
  EXPECT_EQ(BannerDetector::crop_region(game).width, 581);
  EXPECT_EQ(GametypeDetector::crop_region(game).height, 88);
  EXPECT_EQ(MEANING[0].clock_seconds, 60);
  EXPECT_EQ(MEANING[2].clock_seconds, std::nullopt);
}

}  // namespace
}  // namespace quorvel
