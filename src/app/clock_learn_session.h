#pragma once
// Learning the clock's digits. The player starts a session from the menu or the settings window; and
// with nothing pressed, while the clock goes unread, every frame's capture of the clock region goes to a
// cheap gate (ClockTicks) and a session starts by itself once a clock plainly ticks there, again after
// a back-off when it fails. A session hands the clock region the HUD frame captures to a ClockLearner
// for LEARN_SECS, runs the learner's finish() away from the frame thread, and gives a learned set to
// whoever keeps it (the learned folder and the readers' reload). It says what the status line and the
// HUD's notice show about learning, and offers learning once the game has been on screen for a whole
// match's length without the clock being read. Every call but the finisher's work happens on the GUI
// thread.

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
#include "vision/clock_ticks.h"

namespace quorvel {

namespace clock_learning {
// Seconds of captures: the learner needs MIN_SECONDS whole seconds, and the first and last may be cut.
inline constexpr double LEARN_SECS = 16.0;
// How long the outcome stays on the status line.
inline constexpr double RESULT_SECS = 30.0;
// How long a refusal stays on the notes while the session by itself that follows it at once captures:
// long enough for the player to read why.
inline constexpr double REFUSAL_SHOWN_SECS = 6.0;
// Game on screen this long with no clock read is a whole match the reader missed: learning is offered.
inline constexpr double OFFER_AFTER_SECS = MATCH_LENGTH;
// A longer pause between two frames (a stall, a sleeping machine) is not counted as time the game was on
// screen.
inline constexpr double MAX_FRAME_GAP = 2.0;
// Learning starts by itself only once the clock has gone unread this long while it ticks: a learned set
// that still reads is never replaced, and a set that stopped reading (a new resolution, another font) is.
inline constexpr double UNREAD_BEFORE_LEARNING = 30.0;
// A session that started by itself and learned nothing is tried again at once (one refusal may be a
// stutter of the game's redraw), then after this long, twice as long after each further failure up to
// the longest wait; a clock read, a set learned, or another game size starts the waits afresh.
inline constexpr double FIRST_RETRY_SECS = 15.0;
inline constexpr double LONGEST_RETRY_SECS = 300.0;
// What the notes say while a session that started by itself captures or checks.
inline constexpr std::string_view LEARNING_BY_ITSELF = "LEARNING THE CLOCK";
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
  // Whether a session captures: the frame must capture the clock region and hand it to add(). With
  // learning by itself on, the frame captures on every frame anyway.
  bool capturing() const { return learner_ != nullptr; }
  // One capture of the clock region of a game area `game_height` pixels high, taken at `now` (a steady
  // clock); it feeds the gate too.
  void add(const RgbaImage& region, int game_height, double now);
  // Once a frame at wall time `now`, before any capture: ends the captures after LEARN_SECS, keeps a
  // finished result, and starts a session by itself when the gate saw a clock tick (at `capture_now` on
  // the captures' clock) that went unread. The frame feeds the gate only while learning by itself is
  // on; without captures nothing starts.
  void frame(double now, std::optional<double> capture_now = std::nullopt);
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
  void start_capturing(double now, bool by_itself);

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
  // Learning by itself: the gate, whether the session now running started by itself, when the clock was
  // last read (wall time; never, at first), and the back-off after failed sessions.
  ClockTicks ticks_;
  bool by_itself_ = false;
  std::optional<double> last_read_;
  double retry_at_ = 0;
  double retry_wait_ = 0;
  int game_height_ = 0;
};

// The note as the line beside the settings window's learn button shows it: amber when it is a fault.
ColouredText learn_note_line(const std::optional<StatusLine>& note);

}  // namespace quorvel
