// The HUD frame learning a map from a loading screen the player names and a banner from the clock's
// 1:00, over the game simulator, storing into a learned folder that the readers see over the shipped
// one; the detector that learned is made again and recognises what it learned in the next match.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/hud_frame.h"
#include "assets/layered_folder.h"
#include "gamesim/gamesim.h"
#include "support/fake_clock.h"
#include "support/windows.h"
#include "vision/learned_files.h"

namespace quorvel {
namespace {

using test_support::QuietWindow;

// A game showing a loading screen, or the clock (in the stand-in digits) and a banner in a look the
// shipped templates do not know, over a still scene.
class GameScreen final : public Screen {
 public:
  int gh = 1440;
  std::optional<std::string> loading;
  std::optional<int> clock;
  std::optional<std::string> banner;

  std::optional<GameWindow> find_game_window() const override {
    return GameWindow{nullptr, 0, 0, gh * 16 / 9, gh};
  }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    sim::Frame f(gh * 16 / 9, gh, PixelBox{left, top, right, bottom});
    if (loading) {
      sim::draw_loading(f, *loading);
      return std::move(f.image());
    }
    f.backdrop(sim::Backdrop::texture, 11);
    if (clock) sim::draw_clock(f, sim::standin_glyphs(), *clock);
    if (banner) sim::draw_banner(f, *banner, 1.0, sim::BannerLook::unseen);
    return std::move(f.image());
  }
};

struct Rig {
  test_support::FakeClock clock;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model{"construct", clock.fn()};
  GameScreen screen;
  HudReading reading;
  AppState state;
  MemoryAssetFolder* learned = nullptr;  // owned by `folder`
  std::unique_ptr<AssetFolder> folder;
  std::vector<std::string> stored;
  HudParts hud;

  explicit Rig(int gh = 1440) {
    screen.gh = gh;
    auto learned_files = std::make_unique<MemoryAssetFolder>();
    learned = learned_files.get();
    folder = std::make_unique<LayeredAssetFolder>(
        std::move(learned_files), std::make_unique<MemoryAssetFolder>(sim::standin_hud_asset_folder()),
        learned_file_problem);
    hud = make_hud_parts(cfg, screen, *folder, [] { return std::make_unique<QuietWindow>(); });
    hud.scenes.set_store([this](const LearnedFiles& files, std::string*) {
      for (const auto& [path, bytes] : files) {
        learned->add(path, bytes);
        stored.push_back(path);
      }
      return true;
    });
    state.map_confirmed = true;
  }
  void step(double secs = 0.2) {
    clock.t += secs;
    render_hud(hud, reading, state, model, cfg, clock.t);
  }
  // Frames until the learning worker has finished and a frame has taken up its outcome.
  void settle() {
    while (hud.scenes.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    step();
  }
  // The game's clock counting down from `from` for `secs` seconds, a frame every 0.2 s; the banner shows
  // from 1:00.
  void run_clock(int from, int secs, const std::optional<std::string>& banner) {
    const double start = clock.t;
    for (int f = 0; f < secs * 5; ++f) {
      screen.clock = from - static_cast<int>(clock.t - start + 0.001);
      if (*screen.clock <= 60) screen.banner = banner;
      step();
    }
    screen.banner.reset();
  }
};

TEST(SceneLearningFrame, ALoadingScreenNamedByThePlayerIsLearnedAndRecognisedAtTheNextLoad) {
  Rig r;
  r.screen.loading = "pit (live)";
  for (int i = 0; i < 15; ++i) r.step();
  EXPECT_EQ(r.model.map_id(), "construct") << "the shipped fingerprints do not know this screen";
  r.model.select_map("pit");  // as the settings, the map cycle or the room name it
  for (int i = 0; i < 60; ++i) r.step();
  r.settle();
  EXPECT_EQ(r.stored, std::vector<std::string>{"maps/pit.npy"});
  EXPECT_EQ(r.state.notice, "Learned the loading screen of pit.");

  // The next match on another map, then Pit's loading screen again.
  r.screen.loading.reset();
  r.model.select_map("construct");
  r.reading.last_map_poll = 0;
  r.run_clock(300, 3, std::nullopt);
  r.screen.loading = "pit (live)";
  for (int i = 0; i < 15; ++i) r.step();
  EXPECT_EQ(r.model.map_id(), "pit");
  EXPECT_EQ(r.stored.size(), 1U) << "a recognised screen is not learned again";
}

TEST(SceneLearningFrame, ABannerLearnedAtOneMinuteIsFoundAtTheNextMatchsOneMinute) {
  Rig r(2160);
  r.run_clock(64, 6, "one_minute");
  EXPECT_EQ(r.reading.last_banner, std::nullopt) << "the shipped templates do not know this look";
  r.settle();
  EXPECT_EQ(r.stored, std::vector<std::string>{"banners/one_minute.png"});

  r.model.reset();
  r.run_clock(400, 3, std::nullopt);  // the next match
  r.run_clock(64, 6, "one_minute");
  EXPECT_EQ(r.reading.last_banner, "one_minute");
  r.settle();
  EXPECT_EQ(r.stored.size(), 1U) << "a banner the detector names is not learned again";
}

TEST(SceneLearningFrame, WithoutAStoreNothingIsLearned) {
  Rig r;
  r.hud.scenes.set_store({});
  r.screen.loading = "pit (live)";
  for (int i = 0; i < 15; ++i) r.step();
  r.model.select_map("pit");
  r.screen.loading.reset();
  r.run_clock(64, 20, "one_minute");
  r.settle();
  EXPECT_TRUE(r.stored.empty());
  EXPECT_EQ(r.state.notice, "");
}

}  // namespace
}  // namespace quorvel
