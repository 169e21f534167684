// The HUD frame learning the game's clock digits, by itself or when the player asks: the game simulator
// draws a running clock in digits the shipped glyph files have never seen, over a scene that changes
// behind it as the player moves.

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
#include "support/windows.h"
#include "vision/learned_files.h"

namespace quorvel {
namespace {

using test_support::QuietWindow;

constexpr sim::Backdrop MOVING[] = {sim::Backdrop::gradient, sim::Backdrop::noise, sim::Backdrop::texture,
                                    sim::Backdrop::scene};

// A game whose clock shows `start` when it is made and counts down with the fake clock, turning between
// two frames; the scene behind it changes every frame.
class MovingClockGame final : public Screen {
 public:
  MovingClockGame(const test_support::FakeClock& clock, int gh, int start)
      : clock_(clock), t0_(clock.t + 0.1), window_{nullptr, 0, 0, gh * 16 / 9, gh}, start_(start) {}
  int shows() const { return start_ - static_cast<int>(std::floor(clock_.t - t0_)); }
  // The clock is drawn from now on, counting down from `start`; none: the lobby, no clock at all.
  void show_clock(std::optional<int> start, sim::Glyphs glyphs = sim::dot_matrix_glyphs()) {
    t0_ = clock_.t + 0.1;
    start_ = start.value_or(0);
    no_clock_ = !start;
    glyphs_ = std::move(glyphs);
  }
  std::optional<GameWindow> find_game_window() const override { return window_; }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    const PixelBox box{left, top, right, bottom};
    if (box == capture_box(game_area(window_), clock_reader::ROI_FRAC)) ++clock_captures;
    sim::Frame f(window_.w, window_.h, box);
    const auto scene = static_cast<unsigned>(std::floor((clock_.t - t0_) * 5.0 + 0.5));
    f.backdrop(MOVING[scene % std::size(MOVING)], 500u + scene);
    if (!no_clock_) sim::draw_clock(f, glyphs_, shows());
    return std::move(f.image());
  }
  mutable int clock_captures = 0;

 private:
  const test_support::FakeClock& clock_;
  double t0_;
  GameWindow window_;
  int start_;
  bool no_clock_ = false;
  sim::Glyphs glyphs_ = sim::dot_matrix_glyphs();
};

struct Rig {
  test_support::FakeClock clock;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model{"pit", clock.fn()};
  MovingClockGame game;
  HudReading reading;
  AppState state;
  HudParts hud;
  std::unique_ptr<AssetFolder> learned_over;  // the folder after learning

  explicit Rig(int gh) : game(clock, gh, 300) {
    hud = make_hud_parts(cfg, game, sim::standin_hud_asset_folder(),
                         [] { return std::make_unique<QuietWindow>(); });
    state.map_confirmed = true;
  }
  void frames(double secs) {
    for (const double end = clock.t + secs; clock.t < end; clock.t += 0.2)
      render_hud(hud, reading, state, model, cfg, clock.t);
  }
  // Frames until the session's note says `text`, at most `secs` of them; a worker's finish() is waited
  // for between frames, as the real one takes real time.
  bool frames_until(const ClockLearnSession& session, std::string_view text, double secs) {
    for (const double end = clock.t + secs; clock.t < end;) {
      const std::optional<StatusLine> note = session.note(clock.t, "F7");
      if (note && note->text == text) return true;
      if (note && !session.capturing() && note->text.rfind("LEARNING", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      frames(0.2);
    }
    return false;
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

TEST(ClockLearnFrame, EachFrameCapturesTheClockOnceForTheGateTheLearnerAndThePoll) {
  Rig r(1440);
  std::size_t handed = 0;
  ClockLearnSession session({}, [&](std::unique_ptr<ClockLearner> l) {
    handed = l->frames();
    return std::promise<ClockLearning>().get_future();
  });
  r.hud.learning = &session;
  r.frames(3);
  EXPECT_EQ(r.game.clock_captures, 15) << "one capture a frame, and the poll reads it";
  r.game.clock_captures = 0;
  session.start(r.clock.t);
  r.frames(clock_learning::LEARN_SECS);
  EXPECT_EQ(r.game.clock_captures, 80) << "one capture a frame, also on frames with a poll due";
  r.frames(0.2);
  EXPECT_EQ(handed, 80u);
}

// Start the overlay and play: nothing is pressed, and within the first minute of the clock the
// countdowns follow it in digits learned from it.
TEST(ClockLearnFrame, AClockOfUnseenDigitsIsLearnedWithNothingPressedAndThenFollowed) {
  for (const int gh : {1080, 2160}) {
    Rig r(gh);
    ClockLearnSession session([&](const LearnedGlyphs& g) { r.keep(g); });
    r.hud.learning = &session;
    r.game.show_clock(std::nullopt);
    r.frames(60);
    EXPECT_EQ(session.note(r.clock.t, "F7"), std::nullopt) << gh << ": a lobby has nothing to learn";
    r.game.show_clock(300);
    const double first_clock = r.clock.t;
    ASSERT_TRUE(r.frames_until(session, std::string(clock_learning::LEARNING_BY_ITSELF), 10)) << gh;
    ASSERT_TRUE(r.frames_until(session, "LEARNED CLOCK DIGITS: 0123456789", 50))
        << gh << ": " << session.note(r.clock.t, "F7").value_or(StatusLine{}).text;
    // The clock the learned digits read while learning is followed from the next frame, before any poll.
    r.reading.last_clock_poll = r.clock.t;
    r.frames(0.2);
    EXPECT_LE(r.clock.t - first_clock, 60) << gh;
    ::testing::Test::RecordProperty("seconds_to_follow_" + std::to_string(gh),
                                    std::to_string(r.clock.t - first_clock));
    EXPECT_EQ(r.reading.sync_state, SyncState::synced) << gh;
    EXPECT_NEAR(r.model.clock_left(), r.game.shows(), 1.5) << gh;
    // Then the reader keeps it: a few polls, one a second, over the scenes that pass behind the clock.
    r.frames(8);
    EXPECT_EQ(r.reading.sync_state, SyncState::synced) << gh;
    EXPECT_NEAR(r.model.clock_left(), r.game.shows(), 1.5) << gh;
    EXPECT_FALSE(session.capturing()) << gh << ": the set just learned reads; it is not learned again";
  }
}

TEST(ClockLearnFrame, ThePlayersButtonStillLearnsTheClock) {
  Rig r(1440);
  ClockLearnSession session([&](const LearnedGlyphs& g) { r.keep(g); });
  r.hud.learning = &session;
  r.frames(2);
  session.start(r.clock.t);
  EXPECT_EQ(session.note(r.clock.t, "F7")->text.rfind("LEARNING CLOCK DIGITS (16 S)", 0), 0u);
  ASSERT_TRUE(r.frames_until(session, "LEARNED CLOCK DIGITS: 0123456789", 30));
}

// A clock the learner cannot learn costs a session now and then, later each time, never one after another.
TEST(ClockLearnFrame, FailedSessionsByItselfComeLaterAndLater) {
  Rig r(1440);
  std::vector<double> handed;
  ClockLearnSession session({}, [&](std::unique_ptr<ClockLearner>) {
    handed.push_back(r.clock.t);
    std::promise<ClockLearning> p;
    p.set_value({std::nullopt, "could not learn: the clock jumped"});
    return p.get_future();
  });
  r.hud.learning = &session;
  r.frames(400);
  ASSERT_GE(handed.size(), 5u);
  EXPECT_LE(handed.size(), 7u);
  // Once again at once, then after the first wait, twice as long each time.
  EXPECT_LT(handed[1] - handed[0], clock_learning::LEARN_SECS + 1);
  double wait = clock_learning::FIRST_RETRY_SECS;
  for (std::size_t i = 2; i < handed.size(); ++i) {
    EXPECT_GE(handed[i] - handed[i - 1], clock_learning::LEARN_SECS + wait) << i;
    wait = std::min(2 * wait, clock_learning::LONGEST_RETRY_SECS);
  }
}

// The next session by itself starts at once after a refusal; the player can still read why it failed.
TEST(ClockLearnFrame, ARefusalStaysReadableWhileTheNextSessionByItselfCaptures) {
  Rig r(1440);
  ClockLearnSession session({}, [&](std::unique_ptr<ClockLearner>) {
    std::promise<ClockLearning> p;
    p.set_value({std::nullopt, "could not learn: the clock jumped"});
    return p.get_future();
  });
  r.hud.learning = &session;
  const std::string refusal = "COULD NOT LEARN: the clock jumped";
  ASSERT_TRUE(r.frames_until(session, refusal, 60));
  const double refused_at = r.clock.t;
  r.frames(0.4);
  EXPECT_TRUE(session.capturing());
  for (; r.clock.t < refused_at + clock_learning::REFUSAL_SHOWN_SECS - 0.2; r.frames(0.2))
    EXPECT_EQ(session.note(r.clock.t, "F7")->text, refusal) << r.clock.t - refused_at;
  r.frames(0.4);
  EXPECT_TRUE(session.capturing());
  EXPECT_EQ(session.note(r.clock.t, "F7")->text, clock_learning::LEARNING_BY_ITSELF);
}

// Digits that read the clock are never replaced; once the game draws another font they stop reading, and
// the clock is learned again.
TEST(ClockLearnFrame, ASetThatReadsIsKeptAndOneThatStoppedReadingIsLearnedAgain) {
  Rig r(1440);
  int handed = 0;
  ClockLearnSession session({}, [&](std::unique_ptr<ClockLearner>) {
    ++handed;
    return std::promise<ClockLearning>().get_future();
  });
  r.hud.learning = &session;
  const sim::Glyphs own = sim::dot_matrix_glyphs();
  LearnedGlyphs reads;
  for (std::size_t d = 0; d < 10; ++d) reads.digits[d] = own.digits[d];
  reads.colon = own.colon;
  r.keep(reads);
  r.frames(90);
  EXPECT_EQ(handed, 0) << "the digits read the clock";
  EXPECT_EQ(r.reading.sync_state, SyncState::synced);
  r.game.show_clock(250, sim::segment_glyphs(22, 28, 4.0));
  r.frames(clock_learning::UNREAD_BEFORE_LEARNING - 1);
  EXPECT_EQ(handed, 0) << "not yet unread for long";
  r.frames(12 + clock_learning::LEARN_SECS);
  EXPECT_EQ(handed, 1);
}

}  // namespace
}  // namespace quorvel
