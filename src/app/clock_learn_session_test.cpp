/*
 * Drives a ClockLearnSession by hand with made-up times, so that captures, hand-over, outcome and
 * offer are checked without a game or real waiting. Most tests hand the learner to a fake
 * finisher; the test then decides when and how its future is answered, and the next frame() picks
 * the answer up. One test uses the default finisher, with its real thread. The status note is the
 * main thing checked, and since note() takes the time as an argument it can be asked about any
 * moment.
 */
#include "app/clock_learn_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorvel {
namespace {

using clock_learning::LEARN_SECS;
using clock_learning::OFFER_AFTER_SECS;
using clock_learning::RESULT_SECS;

LearnedGlyphs digits(std::string_view which) {
  LearnedGlyphs g;
  // The character is turned into an index, '7' into 7, so `which` may hold decimal digits only.
  // Digits left out keep their default, and so does the colon.
  for (char c : which) g.digits[static_cast<std::size_t>(c - '0')] = GreyImage(20, 30, 128);
  return g;
}

// A session whose finish() is answered by the test: the learner handed over and the promise to keep.
struct Rig {
  std::unique_ptr<ClockLearner> handed;
  std::promise<ClockLearning> answer;
  int finishers = 0;
  std::vector<std::string> kept;
  std::function<void()> keep_throws;
  // Declared last because both callbacks capture `this` and use the members above: those are built
  // before the session and destroyed after it. A Rig must therefore stay where it was made.
  ClockLearnSession session{[this](const LearnedGlyphs& g) {
                              // Runs before the set is recorded, so a keep that throws leaves
                              // `kept` empty.
                              if (keep_throws) keep_throws();
                              kept.push_back(g.learned());
                            },
                            [this](std::unique_ptr<ClockLearner> l) {
                              ++finishers;
                              handed = std::move(l);
                              // A promise gives out its future only once, so each session that
                              // finishes needs a fresh one.
                              answer = {};
                              return answer.get_future();
                            }};
  std::string note(double now) const {
    const auto n = session.note(now, "F7");
    // The suffix makes the fault flag part of the compared text; an empty string means there is no
    // note.
    return n ? n->text + (n->fault ? " [amber]" : " [dim]") : "";
  }
};

TEST(ClockLearnSession, CapturesForItsTimeThenFinishesAwayFromTheFrameAndSaysHowItWent) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> answer;
    std::string kept;
    std::string shown;
  };
  // A refusal, an exception from finish() and an exception from keeping all end in the same amber
  // form. The learner's own "could not learn: " is stripped first, so the words do not appear
  // twice.
  const Case cases[] = {
      {"learned",
       [](Rig& r) {
         r.answer.set_value({digits("0123456789"), ""});
       },
       "0123456789", "LEARNED CLOCK DIGITS: 0123456789 [dim]"},
      {"refused",
       [](Rig& r) {
         r.answer.set_value({std::nullopt, "could not learn: the clock stood still at 4.0 s"});
       },
       "", "COULD NOT LEARN: the clock stood still at 4.0 s [amber]"},
      {"finish threw", [](Rig& r) { r.answer.set_exception(std::make_exception_ptr(std::bad_alloc())); }, "",
       "COULD NOT LEARN: std::bad_alloc [amber]"},
      {"the files could not be kept",
       [](Rig& r) {
         // Thrown inside frame(), after learning itself succeeded; the session catches it and
         // reports its text as the outcome.
         r.keep_throws = [] { throw std::runtime_error("overlay_learned/glyphs/0.png: disk full"); };
         r.answer.set_value({digits("0123456789"), ""});
       },
       "", "COULD NOT LEARN: overlay_learned/glyphs/0.png: disk full [amber]"},
  };
  for (const Case& c : cases) {
    Rig r;
    EXPECT_EQ(r.note(99), "") << c.what;
    r.session.start(100);
    ASSERT_TRUE(r.session.capturing()) << c.what;
    EXPECT_EQ(r.note(100), "LEARNING CLOCK DIGITS (16 S): KEEP PLAYING WITH THE CLOCK ON SCREEN [amber]");
    int frames = 0;
    double t = 100;
    // Adding 0.2 repeatedly is not exact, so the frames are counted rather than assumed to be 80.
    // Inside the loop less than LEARN_SECS has passed, so the session still captures; the frame
    // after the loop ends it.
    for (; t < 100 + LEARN_SECS; t += 0.2, ++frames) {
      r.session.add(RgbaImage(40, 20), 1440, t);
      r.session.frame(t);
      r.session.start(t);  // asking again while it captures changes nothing
    }
    // About 15.5 s have passed here, which leaves 0.5 s, and the note rounds up to 1.
    EXPECT_EQ(r.note(t - 0.5), "LEARNING CLOCK DIGITS (1 S): KEEP PLAYING WITH THE CLOCK ON SCREEN [amber]");
    r.session.frame(t);
    ASSERT_EQ(r.finishers, 1) << c.what;
    EXPECT_EQ(r.handed->frames(), static_cast<std::size_t>(frames)) << c.what;
    EXPECT_FALSE(r.session.capturing()) << c.what;
    r.session.start(t);  // nor while it finishes
    // The promise is still unanswered, so the session's zero-length wait finds nothing ready and
    // the note stays at CHECKING.
    r.session.frame(t + 0.2);
    EXPECT_EQ(r.finishers, 1) << c.what;
    EXPECT_EQ(r.note(t + 0.2), "LEARNING CLOCK DIGITS: CHECKING [amber]") << c.what;
    c.answer(r);
    r.session.frame(t + 0.4);
    EXPECT_EQ(r.kept, c.kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.kept})
        << c.what;
    EXPECT_EQ(r.note(t + 0.4), c.shown) << c.what;
    // The outcome shows for strictly less than RESULT_SECS. No offer takes its place, because
    // watch() is never called and no unread time has built up.
    EXPECT_EQ(r.note(t + 0.4 + RESULT_SECS), "") << c.what;
    r.session.start(t + 40);
    EXPECT_TRUE(r.session.capturing()) << c.what << ": a new session after the outcome";
  }
}

TEST(ClockLearnSession, TheClockTheKeptDigitsReadIsHandedOnOnce) {
  const ClockSeen seen{12.5, 431};
  for (const bool learned : {true, false}) {
    Rig r;
    r.session.start(0);
    r.session.frame(LEARN_SECS);
    // The refused answer carries a reading too, to show that a reading is passed on only when a
    // set was kept.
    r.answer.set_value(learned
                           ? ClockLearning{digits("0123456789"), "", seen}
                           : ClockLearning{std::nullopt, "could not learn: no captures of the clock", seen});
    r.session.frame(LEARN_SECS + 0.2);
    const std::optional<ClockSeen> taken = r.session.take_clock_seen();
    EXPECT_EQ(taken.has_value(), learned);
    EXPECT_EQ(taken.value_or(ClockSeen{}).seconds, learned ? 431 : 0);
    EXPECT_FALSE(r.session.take_clock_seen());
  }
}

TEST(ClockLearnSession, AWallClockSetBackEndsTheCapturesInsteadOfHoldingThemOpen) {
  Rig r;
  r.session.start(1000);
  r.session.frame(1005);
  EXPECT_TRUE(r.session.capturing());
  // The time is now -2595, before the start at 1000. Waiting for 1016 as usual would keep
  // capturing for another 3611 s.
  r.session.frame(1005 - 3600);
  EXPECT_FALSE(r.session.capturing());
  EXPECT_EQ(r.finishers, 1);
}

TEST(ClockLearnSession, RealFinisherRunsTheLearnerOffTheCallingThread) {
  std::vector<std::string> kept;
  ClockLearnSession session([&](const LearnedGlyphs& g) { kept.push_back(g.learned()); });
  session.start(0);
  session.add(RgbaImage(40, 20), 1440, 0.0);
  session.frame(LEARN_SECS);
  // One capture teaches nothing; the worker's answer arrives on a later frame.
  for (int i = 0; i < 1000 && session.note(LEARN_SECS, "F7")->text.find("CHECKING") != std::string::npos;
       ++i) {
    // Only real time passes here, at most about 5 s over the 1000 rounds. The session's time stays
    // at LEARN_SECS, so the outcome cannot expire before it is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.frame(LEARN_SECS);
  }
  EXPECT_EQ(session.note(LEARN_SECS, "F7")->text, "COULD NOT LEARN: no captures of the clock");
  EXPECT_TRUE(kept.empty());
}

TEST(ClockLearnSession, OffersLearningAfterAWholeMatchOfGameWithoutAClockRead) {
  // Frames 0.2 s apart in runs of (seconds, game on screen, clock read), then whether the offer shows.
  struct Run {
    double secs;
    bool shown;
    bool read;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
    bool offered;
  };
  const double match = OFFER_AFTER_SECS;
  // The lengths are chosen so that a wrong count would change the answer. In the third case the
  // unread time adds up to match + 100 unless the read resets it. In the fourth only match - 10 is
  // game time, but counting the 600 s gap would bring the offer.
  const Case cases[] = {
      {"a whole match with no clock read", {{match + 1, true, false}}, true},
      {"not quite a whole match", {{match - 2, true, false}}, false},
      {"the clock read once restarts the count",
       {{match - 100, true, false}, {0.2, true, true}, {200, true, false}},
       false},
      {"no game window is not game time",
       {{match / 2, true, false}, {600, false, false}, {match / 2 - 10, true, false}},
       false},
      {"game time adds up across a window gone for a moment",
       {{match / 2, true, false}, {5, false, false}, {match / 2 + 5, true, false}},
       true},
      {"a read after the offer takes it back", {{match + 1, true, false}, {0.2, true, true}}, false},
  };
  for (const Case& c : cases) {
    // No capture is ever added, so the gate sees no ticking clock, no session starts by itself and
    // this finisher is not called.
    ClockLearnSession session({}, [](std::unique_ptr<ClockLearner>) { return std::future<ClockLearning>(); });
    double t = 1000;
    for (const Run& run : c.runs) {
      for (const double end = t + run.secs; t < end; t += 0.2) {
        session.frame(t);
        // Without a window watch() is skipped. The first call after a gap then finds a pause
        // longer than MAX_FRAME_GAP and adds nothing for it, while the time counted earlier is
        // kept.
        if (run.shown) session.watch(t, run.read);
      }
    }
    const auto note = session.note(t, "F7");
    EXPECT_EQ(note.has_value(), c.offered) << c.what;
    if (note) {
      EXPECT_EQ(*note, (StatusLine{"NO CLOCK FOUND: F7 > LEARN CLOCK DIGITS", true})) << c.what;
    }
  }
  // A stalled frame loop (a sleeping machine) does not count its pause.
  ClockLearnSession stalled({});
  // The first call only sets the time to measure from.
  stalled.watch(0, false);
  stalled.watch(match + 10, false);
  EXPECT_FALSE(stalled.note(match + 10, "F7"));
  // Starting a session takes the offer away.
  ClockLearnSession offered({});
  for (double t = 0; t < match + 1; t += 0.2) offered.watch(t, false);
  ASSERT_TRUE(offered.note(match + 1, "F7"));
  offered.start(match + 1);
  // Compares the start of the text only, since the seconds left follow it.
  EXPECT_EQ(offered.note(match + 1, "F7")->text.rfind("LEARNING CLOCK DIGITS", 0), 0u);
}

}  // namespace
}  // namespace quorvel
