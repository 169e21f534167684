#pragma once
// The player's clock-learning session. Started from the menu or the settings window, it hands the clock
// region the HUD frame captures to a ClockLearner for LEARN_SECS, runs the learner's finish() away from
// the frame thread, and gives a learned set to whoever keeps it (the learned folder and the readers'
// reload). It says what the status line shows about learning, and offers learning once the game has been
// on screen for a whole match's length without the clock being read. Every call but the finisher's work
// happens on the GUI thread.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/status_line.h"
#include "image/image.h"
#include "settings/settings_form.h"
#include "timer/catalogue.h"
#include "vision/clock_learner.h"

namespace quorvel {

namespace clock_learning {
// Seconds of captures: the learner needs MIN_SECONDS whole seconds, and the first and last may be cut.
inline constexpr double LEARN_SECS = 16.0;
// How long the outcome stays on the status line.
inline constexpr double RESULT_SECS = 30.0;
// Game on screen this long with no clock read is a whole match the reader missed: learning is offered.
inline constexpr double OFFER_AFTER_SECS = MATCH_LENGTH;
// A longer pause between two frames (a stall, a sleeping machine) is not counted as time the game was on
// screen.
inline constexpr double MAX_FRAME_GAP = 2.0;
}  // namespace clock_learning

class ClockLearnSession {
 public:
  // Runs finish() of the learner it is handed, away from the calling thread.
  using Finisher = std::function<std::future<ClockLearning>(std::unique_ptr<ClockLearner>)>;
  // Keeps a learned set (writes its files, reloads the readers); a throw makes the session fail with
  // the exception's text.
  using Keep = std::function<void(const LearnedGlyphs&)>;

  // The default finisher runs finish() on a thread of its own; the session's end waits for it.
  static std::future<ClockLearning> on_worker(std::unique_ptr<ClockLearner> learner);

  explicit ClockLearnSession(Keep keep, Finisher finisher = &ClockLearnSession::on_worker);

  // The player asks to learn at wall time `now`; nothing happens while a session captures or finishes.
  void start(double now);
  // Whether the frame is to capture the clock region and hand it to add().
  bool capturing() const { return learner_ != nullptr; }
  // One capture of the clock region of a game area `game_height` pixels high, taken at `now`.
  void add(const RgbaImage& region, int game_height, double now);
  // Once a frame at wall time `now`, before any capture: ends the captures after LEARN_SECS, and keeps a
  // finished result.
  void frame(double now);
  // A frame at `now` with the game's window on screen, the clock read in it or not: the game time
  // without a clock read that leads to the offer.
  void watch(double now, bool clock_read);

  // Once, after a learned set was kept: the clock as the learned digits last read it while learning, so
  // that the countdowns can follow the clock at once rather than wait for the reader's agreeing reads.
  std::optional<ClockSeen> take_clock_seen() { return std::exchange(seen_, std::nullopt); }

  // The note the status line starts with: progress or outcome of learning, or the offer (naming the key
  // `settings_key` that opens the settings window); nothing when there is nothing to say.
  std::optional<StatusLine> note(double now, const std::string& settings_key) const;

 private:
  void finished(ClockLearning learning, double now);

  Keep keep_;
  Finisher finisher_;
  std::unique_ptr<ClockLearner> learner_;
  double started_at_ = 0;
  std::future<ClockLearning> pending_;
  // The last outcome and when it came.
  std::optional<StatusLine> outcome_;
  std::optional<ClockSeen> seen_;
  double outcome_at_ = 0;
  // Game time on screen since the clock was last read (or since the last session).
  double unread_secs_ = 0;
  std::optional<double> last_watch_;
};

// The note as the line beside the settings window's learn button shows it: amber when it is a fault.
ColouredText learn_note_line(const std::optional<StatusLine>& note);

}  // namespace quorvel
