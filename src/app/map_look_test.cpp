// The frame's loading-screen look (look_for_map: part captures, one grey pass) against the plain look it
// stands for: the whole load region captured, detect(), then looks_like_loading(); and the loading test
// read from the screen on its own against the same test of the capture. Over simulated game
// frames of many kinds and game areas, the two must give the same label, the same score to the last bit
// and the same loading verdict.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamesim/gamesim.h"
#include "vision/map_detector.h"
#include "vision/screen.h"

namespace quorvel {
namespace {

const MapDetector& detector() {
  static const MapDetector maps(sim::standin_asset_folder());
  return maps;
}

// A screen that records the area of every capture it serves.
class CountingScreen final : public Screen {
 public:
  explicit CountingScreen(const ImageScreen& inner) : inner_(inner) {}
  std::optional<GameWindow> find_game_window() const override { return inner_.find_game_window(); }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    pixels += static_cast<long long>(right - left) * (bottom - top);
    return inner_.capture_rect(left, top, right, bottom);
  }
  mutable long long pixels = 0;

 private:
  const ImageScreen& inner_;
};

struct Scene {
  std::string name;
  void (*draw)(sim::Frame&);
};

const Scene SCENES[] = {
    {"construct loading", [](sim::Frame& f) { sim::draw_loading(f, "construct"); }},
    {"guardian loading", [](sim::Frame& f) { sim::draw_loading(f, "guardian", 2); }},
    {"narrows loading", [](sim::Frame& f) { sim::draw_loading(f, "narrows", 1); }},
    {"pit loading", [](sim::Frame& f) { sim::draw_loading(f, "pit", 3); }},
    {"unplaceable loading", [](sim::Frame& f) { sim::draw_loading(f, "sandtrap"); }},
    {"play",
     [](sim::Frame& f) {
       f.backdrop(sim::Backdrop::scene, 3);
       sim::draw_clock(f, sim::standin_glyphs(), 861);
     }},
    {"dark menu", [](sim::Frame& f) { f.backdrop(sim::Backdrop::dark, 5); }},
    {"snow", [](sim::Frame& f) { f.backdrop(sim::Backdrop::snow, 7); }},
    {"noise", [](sim::Frame& f) { f.backdrop(sim::Backdrop::noise, 9); }},
    {"uniform black",
     [](sim::Frame& f) {
       f.fill({0, 0, 0, 255});
     }},
    // A loading screen's blue logo over a bright picture: the logo passes, the darkness test fails.
    {"blue logo on a bright scene",
     [](sim::Frame& f) {
       f.backdrop(sim::Backdrop::bright, 4);
       f.rect(0.0, 0.0, 0.12 * f.gw(), 0.12 * f.gh(), {40, 90, 230, 255}, 1.0);
     }},
    // A blue logo over greys about as light as the loading test's line (a mean of 42): the quick
    // estimate cannot tell these, and the thumbnail does, either way.
    {"blue logo over grey 41",
     [](sim::Frame& f) {
       f.fill({41, 41, 41, 255});
       f.rect(0.0, 0.0, 0.12 * f.gw(), 0.12 * f.gh(), {40, 90, 230, 255}, 1.0);
     }},
    {"blue logo over grey 43 and noise",
     [](sim::Frame& f) {
       f.fill({45, 42, 40, 255});
       f.noise(6.0, 3);
       f.rect(0.0, 0.0, 0.12 * f.gw(), 0.12 * f.gh(), {40, 90, 230, 255}, 1.0);
     }},
    {"blue logo over grey 38",
     [](sim::Frame& f) {
       f.fill({30, 40, 50, 255});
       f.rect(0.0, 0.0, 0.12 * f.gw(), 0.12 * f.gh(), {40, 90, 230, 255}, 1.0);
     }},
    // The logo's box blue, the rest dark, the diagram's box a flat grey: loading, zero fingerprint.
    {"blue logo over flat dark",
     [](sim::Frame& f) {
       f.fill({20, 20, 24, 255});
       f.rect(0.0, 0.0, 0.12 * f.gw(), 0.12 * f.gh(), {40, 90, 230, 255}, 1.0);
     }},
};

struct Area {
  int x, y, w, h;  // the game window; its game area is what is looked at
};

const Area AREAS[] = {
    {0, 0, 1920, 1080},       {0, 0, 2560, 1440}, {0, 0, 3840, 2160}, {100, 50, 1366, 768},
    {-1280, -300, 1280, 720}, {0, 0, 640, 360},   {7, 3, 1031, 580},  {0, 0, 1920, 1200},
};

TEST(MapLook, GivesThePlainLooksAnswersOnSimulatedFrames) {
  int loading = 0, recognised = 0;
  for (const Area& area : AREAS) {
    const GameArea a = game_area(area.x, area.y, area.w, area.h);
    for (const Scene& scene : SCENES) {
      const std::string what = scene.name + " at " + std::to_string(a.gw) + "x" + std::to_string(a.gh);
      sim::Frame frame(a.gw, a.gh);
      scene.draw(frame);
      const ImageScreen screen(frame.image(), GameWindow{nullptr, area.x, area.y, area.w, area.h}, a.gx,
                               a.gy);

      const PixelBox box = load_region_box(a.gw, a.gh);
      const RgbaImage whole =
          screen.capture_rect(a.gx + box.left, a.gy + box.top, a.gx + box.right, a.gy + box.bottom);
      const Detection plain = detector().detect(whole, LOAD_REGION);
      const bool plain_loading = !plain.label && looks_like_loading(whole, LOAD_REGION);

      const LoadingLook look = look_for_map(detector(), screen, a.gx, a.gy, a.gw, a.gh);
      EXPECT_EQ(look.found.label, plain.label) << what;
      EXPECT_EQ(std::memcmp(&look.found.score, &plain.score, sizeof(double)), 0)
          << what << ": " << look.found.score << " vs " << plain.score;
      EXPECT_EQ(look.loading, plain_loading) << what;
      EXPECT_EQ(looks_like_loading(screen, a.gx, a.gy, a.gw, a.gh), looks_like_loading(whole, LOAD_REGION))
          << what << ": the loading test on its own";
      loading += plain_loading ? 1 : 0;
      recognised += plain.label ? 1 : 0;
    }
  }
  // Both branches of the look were walked, many times.
  EXPECT_GE(loading, 10);
  EXPECT_GE(recognised, 10);
}

TEST(MapLook, CapturesOnlyTheLogoAndTheDiagramOffALoadingScreen) {
  const GameArea a{0, 0, 3840, 2160};
  const PixelBox box = load_region_box(a.gw, a.gh);
  const long long region = static_cast<long long>(box.width()) * box.height();
  struct Case {
    const char* name;
    void (*draw)(sim::Frame&);
    bool whole;  // the whole region is captured
  };
  const Case cases[] = {
      {"snow", SCENES[7].draw, false},
      {"dark menu", SCENES[6].draw, false},
      {"unplaceable loading", SCENES[4].draw, true},
  };
  for (const Case& c : cases) {
    sim::Frame frame(a.gw, a.gh);
    c.draw(frame);
    const ImageScreen image(frame.image(), GameWindow{nullptr, 0, 0, a.gw, a.gh});
    const CountingScreen screen(image);
    (void)look_for_map(detector(), screen, a.gx, a.gy, a.gw, a.gh);
    if (c.whole) {
      EXPECT_GT(screen.pixels, region) << c.name;
    } else {
      EXPECT_LT(screen.pixels, region * 7 / 10) << c.name;
    }
  }
}

TEST(MapLook, AFailedCaptureFailsTheLook) {
  struct Refusing final : Screen {
    std::optional<GameWindow> find_game_window() const override { return std::nullopt; }
    RgbaImage capture_rect(int, int, int, int) const override { throw CaptureError("capture: refused"); }
  } refusing;
  EXPECT_THROW((void)look_for_map(detector(), refusing, 0, 0, 2560, 1440), CaptureError);
}

}  // namespace
}  // namespace quorvel
