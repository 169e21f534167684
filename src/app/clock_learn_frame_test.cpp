// The HUD frame while the player teaches the overlay the game's clock digits: the game simulator draws a
// running clock in dot-matrix digits, which the shipped glyph files have never seen, over a scene that
// changes behind it as the player moves.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "app/clock_learn_session.h"
#include "app/hud_frame.h"
#include "assets/layered_folder.h"
#include "display/hud/hud_compose.h"
#include "gamesim/gamesim.h"
#include "support/fake_clock.h"
#include "vision/learned_files.h"

namespace quorvel {
namespace {

struct NullWindow final : LayeredWindow {
  void update(const RgbaImage&, int, int) override {}
  void raise_above() override {}
  void show(bool) override {}
  int pump(int) override { return 0; }
  void destroy() override {}
};

constexpr sim::Backdrop MOVING[] = {sim::Backdrop::gradient, sim::Backdrop::noise, sim::Backdrop::texture,
                                    sim::Backdrop::scene};

// A game whose clock shows `start` when it is made and counts down with the fake clock, turning between
// two frames; the scene behind it changes every frame.
class MovingClockGame final : public Screen {
 public:
  MovingClockGame(const test_support::FakeClock& clock, int gh, int start)
      : clock_(clock), t0_(clock.t + 0.1), window_{nullptr, 0, 0, gh * 16 / 9, gh}, start_(start) {}
  int shows() const { return start_ - static_cast<int>(std::floor(clock_.t - t0_)); }
  std::optional<GameWindow> find_game_window() const override { return window_; }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    const PixelBox box{left, top, right, bottom};
    if (box == capture_box(game_area(window_), clock_reader::ROI_FRAC)) ++clock_captures;
    sim::Frame f(window_.w, window_.h, box);
    const auto scene = static_cast<unsigned>(std::floor((clock_.t - t0_) * 5.0 + 0.5));
    f.backdrop(MOVING[scene % std::size(MOVING)], 500u + scene);
    sim::draw_clock(f, glyphs_, shows());
    return std::move(f.image());
  }
  mutable int clock_captures = 0;

 private:
  const test_support::FakeClock& clock_;
  double t0_;
  GameWindow window_;
  int start_;
  sim::Glyphs glyphs_ = sim::dot_matrix_glyphs();
};

struct Rig {
  test_support::FakeClock clock;
  Config cfg = DEFAULT_CONFIG();
  TimerModel model{"pit", clock.fn()};
  MovingClockGame game;
  AppState state;
  HudParts hud;
  std::unique_ptr<AssetFolder> learned_over;  // the folder after learning

  explicit Rig(int gh) : game(clock, gh, 300) {
    hud = make_hud_parts(cfg, game, sim::standin_hud_asset_folder(),
                         [] { return std::make_unique<NullWindow>(); });
    state.map_confirmed = true;
  }
  void frames(double secs) {
    for (const double end = clock.t + secs; clock.t < end; clock.t += 0.2)
      _render_hud(hud, state, model, cfg, clock.t);
  }
  // What keeping does in the exe: the learned files over the shipped ones, the readers made again.
  void keep(const LearnedGlyphs& glyphs) {
    auto learned = std::make_unique<MemoryAssetFolder>();
    for (auto& [path, bytes] : glyphs.files()) learned->add(path, bytes);
    learned_over = std::make_unique<LayeredAssetFolder>(
        std::move(learned), std::make_unique<MemoryAssetFolder>(sim::standin_hud_asset_folder()),
        learned_file_problem);
    reload_hud_readers(hud, *learned_over);
  }
};

TEST(ClockLearnFrame, EachFrameCapturesTheClockOnceForTheLearnerAndThePoll) {
  Rig r(1440);
  std::size_t handed = 0;
  ClockLearnSession session({}, [&](std::unique_ptr<ClockLearner> l) {
    handed = l->frames();
    return std::promise<ClockLearning>().get_future();
  });
  r.hud.learning = &session;
  r.frames(3);
  EXPECT_EQ(r.game.clock_captures, 3) << "one clock poll a second before learning";
  r.game.clock_captures = 0;
  session.start(r.clock.t);
  r.frames(clock_learning::LEARN_SECS);
  EXPECT_EQ(r.game.clock_captures, 80) << "one capture a frame, also on frames with a poll due";
  r.frames(0.2);
  EXPECT_EQ(handed, 80u);
}

TEST(ClockLearnFrame, AClockOfUnseenDigitsIsLearnedWhilePlayingAndThenFollowed) {
  Rig r(2160);
  ClockLearnSession session([&](const LearnedGlyphs& g) { r.keep(g); });
  r.hud.learning = &session;
  r.frames(5);
  EXPECT_EQ(r.state.sync_state, SYNC_NONE) << "the shipped digits read this clock";
  session.start(r.clock.t);
  r.frames(clock_learning::LEARN_SECS + 0.2);
  // The worker's answer is taken in by a frame once it is there.
  for (int i = 0; i < 6000 && session.note(r.clock.t, "F7")->text == "LEARNING CLOCK DIGITS: CHECKING"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session.frame(r.clock.t);
  }
  ASSERT_EQ(session.note(r.clock.t, "F7")->text, "LEARNED CLOCK DIGITS: 0123456789");
  // The clock the learned digits read while learning is followed from the next frame, before any poll.
  r.state.last_clock_poll = r.clock.t;
  r.frames(0.2);
  EXPECT_EQ(r.state.sync_state, SYNC_NORMAL);
  EXPECT_NEAR(r.model.clock_left(), r.game.shows(), 1.5);
  // Then the reader keeps it: a few polls, one a second, over the scenes that pass behind the clock.
  r.frames(8);
  EXPECT_EQ(r.state.sync_state, SYNC_NORMAL);
  EXPECT_NEAR(r.model.clock_left(), r.game.shows(), 1.5);
}

}  // namespace
}  // namespace quorvel
