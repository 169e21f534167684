// The screen readers against the simulator's frames: what they must read, and what they must not.

#include "gamesim/gamesim.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "image/png.h"
#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"
#include "vision/map_detector.h"

namespace quorvel {
namespace {

using sim::Backdrop;
using sim::Frame;

const MemoryAssetFolder& assets() {
  static const MemoryAssetFolder folder = sim::vision_asset_folder(sim::standin_glyphs());
  return folder;
}

RgbaImage clock_frame(int gh, sim::Backdrop b, std::uint32_t seed, std::optional<int> seconds, double noise) {
  const int gw = gh * 16 / 9;
  Frame frame(gw, gh, capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC));
  frame.backdrop(b, seed);
  if (seconds) sim::draw_clock(frame, sim::standin_glyphs(), *seconds);
  frame.noise(noise, seed + 1);
  return frame.image();
}

std::unique_ptr<ImageScreen> clock_screen(int gh) {
  const int gw = gh * 16 / 9;
  const PixelBox roi = capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC);
  return std::make_unique<ImageScreen>(RgbaImage{}, GameWindow{nullptr, 0, 0, gw, gh}, roi.left, roi.top);
}

TEST(SimulatedGame, ClockReadsAtEveryHeightOverCalmBackdrops) {
  static const int times[] = {861, 5, 599, 959, 0, 600, 72};
  for (const int gh : {1080, 1440, 2160}) {
    for (const Backdrop b : {Backdrop::gradient, Backdrop::dark}) {
      for (const int seconds : times) {
        auto screen = clock_screen(gh);
        screen->set_image(clock_frame(gh, b, 42, seconds, 4.0));
        ClockReader reader(assets(), *screen);
        const ClockRead read = reader.read_once();
        EXPECT_EQ(read.value, seconds) << gh << " " << sim::backdrop_name(b) << " score " << read.score;
      }
    }
  }
}

TEST(SimulatedGame, CorroboratedClockIsNeverWrongOverAnyBackdrop) {
  int reported = 0;
  for (const int gh : {1080, 1440, 2160}) {
    for (const Backdrop b : sim::ORDINARY_BACKDROPS) {
      auto screen = clock_screen(gh);
      ClockReader reader(assets(), *screen);
      for (int k = 0; k < 5; ++k) {
        const int truth = 845 - k;
        screen->set_image(clock_frame(gh, b, static_cast<std::uint32_t>(100 + k), truth, 3.0));
        const std::optional<int> v = reader.poll(50.0 + k);
        if (v) {
          ++reported;
          EXPECT_EQ(*v, truth) << gh << " " << sim::backdrop_name(b);
        }
      }
    }
  }
  EXPECT_GT(reported, 20);
}

TEST(SimulatedGame, NoClockInPlayWithoutOne) {
  for (const Backdrop b : sim::ORDINARY_BACKDROPS) {
    const PixelBox roi = capture_box(GameArea{0, 0, 2560, 1440}, clock_reader::ROI_FRAC);
    Frame frame(2560, 1440, roi);
    frame.backdrop(b, 7);
    const ImageScreen screen(frame.image(), GameWindow{nullptr, 0, 0, 2560, 1440}, roi.left, roi.top);
    ClockReader reader(assets(), screen);
    EXPECT_EQ(reader.read_once().value, std::nullopt) << sim::backdrop_name(b);
  }
}

TEST(SimulatedGame, MapsAndLoadingScreens) {
  const MapDetector detector(assets());
  ASSERT_TRUE(detector.available());
  for (const int gh : {1080, 1440, 2160}) {
    const int gw = gh * 16 / 9;
    const PixelBox box = load_region_box(gw, gh);
    for (const char* key : {"construct", "guardian", "narrows", "pit"}) {
      Frame frame(gw, gh, box);
      sim::draw_loading(frame, key, 3);
      const Detection d = detector.detect(frame.image(), LOAD_REGION);
      EXPECT_EQ(d.label, key) << gh << " score " << d.score;
      EXPECT_TRUE(looks_like_loading(frame.image(), LOAD_REGION)) << key << " " << gh;
    }
    Frame other(gw, gh, box);
    sim::draw_loading(other, "sandtrap");
    EXPECT_EQ(detector.detect(other.image(), LOAD_REGION).label, std::nullopt) << gh;
    EXPECT_TRUE(looks_like_loading(other.image(), LOAD_REGION)) << gh;
    for (const Backdrop b : sim::ORDINARY_BACKDROPS) {
      if (gh != 1080) break;  // play frames are costly to draw; one height shows the point
      Frame play(gw, gh, box);
      play.backdrop(b, 3);
      EXPECT_EQ(detector.detect(play.image(), LOAD_REGION).label, std::nullopt) << sim::backdrop_name(b);
      EXPECT_FALSE(looks_like_loading(play.image(), LOAD_REGION)) << sim::backdrop_name(b);
    }
  }
}

TEST(SimulatedGame, BannersAndGametypeAt1440) {
  const BannerDetector banners(assets());
  const GametypeDetector gametypes(assets());
  const PixelBox banner_box = capture_box(GameArea{0, 0, 2560, 1440}, BANNER_REGION);
  const PixelBox gt_box = capture_box(GameArea{0, 0, 2560, 1440}, GAMETYPE_REGION);
  for (const Backdrop b : sim::ORDINARY_BACKDROPS) {
    for (const auto& banner : sim::BANNER_TEXT) {
      Frame frame(2560, 1440, banner_box);
      frame.backdrop(b, 5);
      sim::draw_banner(frame, banner[0]);
      frame.noise(4.0, 3);
      const Detection d = banners.detect(frame.image());
      EXPECT_EQ(d.label, std::string(banner[0])) << sim::backdrop_name(b) << " score " << d.score;
      Frame entering(2560, 1440, banner_box);
      entering.backdrop(b, 5);
      sim::draw_banner(entering, banner[0], 0.3);
      const Detection early = banners.detect(entering.image());
      EXPECT_TRUE(!early.label || *early.label == banner[0]) << sim::backdrop_name(b);
    }
    Frame none(2560, 1440, banner_box);
    none.backdrop(b, 5);
    EXPECT_EQ(banners.detect(none.image()).label, std::nullopt) << sim::backdrop_name(b);

    for (const auto& gt : sim::GAMETYPE_TEXT) {
      Frame frame(2560, 1440, gt_box);
      frame.backdrop(b, 6);
      sim::draw_clock(frame, sim::standin_glyphs(), 754);
      sim::draw_gametype(frame, gt[0]);
      const Detection d = gametypes.detect(frame.image());
      if (std::string(gt[0]) == "king") {
        EXPECT_EQ(d.label, "king") << sim::backdrop_name(b) << " score " << d.score;
      } else {
        EXPECT_EQ(d.label, std::nullopt) << gt[0] << " " << sim::backdrop_name(b) << " score " << d.score;
      }
    }
  }
}

// The generated asset folder: the files the program ships, read by the readers that will read them.
TEST(ShippedAssets, ReadTheSimulatedGame) {
  const std::filesystem::path dir = QUORVEL_GENERATED_ASSETS;
  if (!std::filesystem::exists(dir / "glyphs" / "0.png"))
    GTEST_SKIP() << "no generated asset folder at " << dir;
  const auto shipped = AssetFolder::directory(dir);
  const MapDetector maps(*shipped);
  ASSERT_EQ(maps.references().size(), 4u);
  const BannerDetector banners(*shipped);
  ASSERT_EQ(banners.templates().size(), 3u);
  const GametypeDetector gametypes(*shipped);
  ASSERT_EQ(gametypes.templates().size(), 1u);
  const sim::Glyphs glyphs = sim::load_glyphs(*shipped);
  for (const int gh : {1080, 1440}) {
    const int gw = gh * 16 / 9;
    const PixelBox roi = capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC);
    Frame frame(gw, gh, roi);
    frame.backdrop(Backdrop::gradient, 1);
    sim::draw_clock(frame, glyphs, 861);
    const ImageScreen screen(frame.image(), GameWindow{nullptr, 0, 0, gw, gh}, roi.left, roi.top);
    ClockReader reader(*shipped, screen);
    EXPECT_EQ(reader.read_once().value, 861) << gh;
  }
  const PixelBox load = load_region_box(2560, 1440);
  Frame loading(2560, 1440, load);
  sim::draw_loading(loading, "guardian", 9);
  EXPECT_EQ(maps.detect(loading.image(), LOAD_REGION).label, "guardian");
  const PixelBox banner_box = capture_box(GameArea{0, 0, 2560, 1440}, BANNER_REGION);
  Frame banner(2560, 1440, banner_box);
  banner.backdrop(Backdrop::texture, 2);
  sim::draw_banner(banner, "thirty_seconds");
  EXPECT_EQ(banners.detect(banner.image()).label, "thirty_seconds");
}

TEST(SimulatedGame, PartialFramesEqualCropsOfTheWhole) {
  Frame whole(640, 360);
  whole.backdrop(Backdrop::scene, 4);
  sim::draw_clock(whole, sim::standin_glyphs(), 61);
  const PixelBox box{500, 250, 600, 300};
  Frame part(640, 360, box);
  part.backdrop(Backdrop::scene, 4);
  sim::draw_clock(part, sim::standin_glyphs(), 61);
  EXPECT_EQ(part.image(), crop(whole.image(), box.left, box.top, box.right, box.bottom));
}

}  // namespace
}  // namespace quorvel
