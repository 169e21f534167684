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
        ClockReader reader(sim::standin_asset_folder(), *screen);
        const ClockRead read = reader.read_once();
        EXPECT_EQ(read.value, seconds) << gh << " " << sim::backdrop_name(b) << " score " << read.score;
      }
    }
  }
}

TEST(SimulatedGame, CorroboratedClockIsNeverWrongOverAnyBackdrop) {
  int reported = 0;
  for (const int gh : {1080, 1440, 2160}) {
    for (const Backdrop b : sim::ALL_BACKDROPS) {
      auto screen = clock_screen(gh);
      ClockReader reader(sim::standin_asset_folder(), *screen);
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

// Bright scenes on which the reader used to lose a digit pair, or a digit, and read the rest as a
// legal clock: now they give nothing, and say why.
TEST(SimulatedGame, BrightScenesThatLoseDigitsGiveNothing) {
  struct Case {
    int gh;
    Backdrop backdrop;
    std::uint32_t seed;
    int seconds;
    const char* used_to_read;
    ClockRefusal refusal;
  };
  static const Case cases[] = {
      {1440, Backdrop::snow, 91, 629, "10", ClockRefusal::partial_run},       // 10:29 as :10
      {1440, Backdrop::sky, 33, 207, "27", ClockRefusal::partial_run},        // 3:27 as :27
      {1080, Backdrop::snow, 3, 717, "15", ClockRefusal::partial_run},        // 11:57 as :15
      {1080, Backdrop::sky, 57, 183, "03", ClockRefusal::partial_run},        // 3:03 as :03
      {1080, Backdrop::snow, 136, 824, "344", ClockRefusal::partial_run},     // 13:44 as 3:44
      {1440, Backdrop::snow, 80, 880, "14", ClockRefusal::partial_run},       // 14:40 as :14
      {1080, Backdrop::sky, 111, 609, "100", ClockRefusal::uneven_spacing},   // 10:09 as 1:00
      {2160, Backdrop::snow, 116, 844, "140", ClockRefusal::uneven_spacing},  // 14:04 as 1:40
      {2160, Backdrop::sky, 31, 689, "11", ClockRefusal::partial_run},        // 11:29 as :11
      {2160, Backdrop::sky, 67, 653, "53", ClockRefusal::partial_run},        // 10:53 as :53
  };
  for (const Case& c : cases) {
    auto screen = clock_screen(c.gh);
    screen->set_image(clock_frame(c.gh, c.backdrop, c.seed, c.seconds, 3.0));
    ClockReader reader(sim::standin_asset_folder(), *screen);
    const ClockRead read = reader.read_once();
    const std::string name = std::to_string(c.gh) + " " + std::string(sim::backdrop_name(c.backdrop)) + " " +
                             std::to_string(c.seed);
    EXPECT_EQ(read.band.digits, c.used_to_read) << name;
    EXPECT_EQ(read.value, std::nullopt) << name;
    EXPECT_EQ(read.refusal, c.refusal) << name << ": " << refusal_text(read.refusal);
  }
}

// A player looks at a bright scene for half a minute while the clock runs down: the scene stays, so
// a partial read would repeat every second and corroborate itself. No poll may report a wrong value;
// where the whole clock stays legible it is still reported.
TEST(SimulatedGame, StillBrightSceneNeverConfirmsAWrongClock) {
  struct Case {
    Backdrop backdrop;
    std::uint32_t seed;
    int start;
    int least_right;
  };
  static const Case cases[] = {
      {Backdrop::sky, 2, 638, 0},    // read "10" for 10:38 down to 10:09, every second
      {Backdrop::snow, 30, 470, 0},  // read "49" for 7:50 and on
      {Backdrop::snow, 25, 775, 20},
  };
  for (const Case& c : cases) {
    auto screen = clock_screen(1080);
    ClockReader reader(sim::standin_asset_folder(), *screen);
    int right = 0;
    for (int k = 0; k < 30; ++k) {
      const int gw = 1920;
      Frame frame(gw, 1080, capture_box(GameArea{0, 0, gw, 1080}, clock_reader::ROI_FRAC));
      frame.backdrop(c.backdrop, c.seed);
      sim::draw_clock(frame, sim::standin_glyphs(), c.start - k);
      frame.noise(3.0, c.seed * 100 + static_cast<std::uint32_t>(k));
      screen->set_image(frame.image());
      const std::optional<int> v = reader.poll(100.0 + k);
      if (v) {
        EXPECT_EQ(*v, c.start - k) << sim::backdrop_name(c.backdrop) << " " << c.seed << " at " << k;
        ++right;
      }
    }
    EXPECT_GE(right, c.least_right) << sim::backdrop_name(c.backdrop) << " " << c.seed;
  }
}

TEST(SimulatedGame, NoClockInPlayWithoutOne) {
  for (const Backdrop b : sim::ORDINARY_BACKDROPS) {
    const PixelBox roi = capture_box(GameArea{0, 0, 2560, 1440}, clock_reader::ROI_FRAC);
    Frame frame(2560, 1440, roi);
    frame.backdrop(b, 7);
    const ImageScreen screen(frame.image(), GameWindow{nullptr, 0, 0, 2560, 1440}, roi.left, roi.top);
    ClockReader reader(sim::standin_asset_folder(), screen);
    EXPECT_EQ(reader.read_once().value, std::nullopt) << sim::backdrop_name(b);
  }
}

TEST(SimulatedGame, MapsAndLoadingScreens) {
  const MapDetector detector(sim::standin_asset_folder());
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
  const BannerDetector banners(sim::standin_asset_folder());
  const GametypeDetector gametypes(sim::standin_asset_folder());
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
