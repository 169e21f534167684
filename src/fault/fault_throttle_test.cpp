/*
 * Feeds the throttle made-up failures and clock values, so an hour of faults is simulated without
 * waiting. The single-threaded cases check what admit lets through; the last one drives the shared
 * wrapper from four threads and collects what reaches its write callback. Expected counts follow
 * from the 600-second repeat period and the cap of 32 kinds.
 */
#include "fault/fault_throttle.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quorvel {
namespace {

TEST(FaultKind, NumbersDoNotMakeANewKind) {
  static const struct {
    const char* what;
    const char* kind;
  } cases[] = {
      {"game area 9000x5062 is too large", "game area #x# is too large"},
      {"UpdateLayeredWindow: error 8", "UpdateLayeredWindow: error #"},
      {"12", "#"},
      {"", ""},
      {"no glyph assets in overlay_assets/glyphs", "no glyph assets in overlay_assets/glyphs"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_kind(c.what), c.kind) << c.what;
}

TEST(FaultThrottle, AFailureEveryFrameWritesOnceAndThenACountEveryRepeatPeriod) {
  FaultThrottle throttle;
  int written = 0;
  std::string last;
  // An hour of a failure five times a second, its numbers changing every time.
  for (int frame = 0; frame < 5 * 3600; ++frame) {
    // Times run from 1000 to 4599.8, so entries fall at 1000, 1600, 2200, 2800, 3400 and 4000.
    // Each period spans 3000 frames, one written and 2999 held, which is the count checked below.
    const double now = 1000.0 + frame / 5.0;
    if (auto entry = throttle.admit("game area " + std::to_string(9000 + frame) + "x5062", now)) {
      ++written;
      last = *entry;
    }
  }
  EXPECT_EQ(written, 6);  // the first, then one per FAULT_REPEAT_SECS
  EXPECT_NE(last.find("(and 2999 more of this kind since its last entry)"), std::string::npos) << last;
}

TEST(FaultThrottle, EachKindIsWrittenOnItsFirstFailure) {
  FaultThrottle throttle;
  EXPECT_TRUE(throttle.admit("capture failed", 1.0));
  EXPECT_TRUE(throttle.admit("no glyph assets in overlay_assets/glyphs", 1.2));
  EXPECT_FALSE(throttle.admit("capture failed", 1.4));
  EXPECT_FALSE(throttle.admit("no glyph assets in overlay_assets/glyphs", 1.6));
}

TEST(FaultThrottle, KindsBeyondTheCapShareOneEntry) {
  FaultThrottle throttle;
  int written = 0;
  for (std::size_t i = 0; i < FAULT_KINDS_MAX + 50; ++i) {
    // Letters, not digits, so every text is a kind of its own.
    const std::string what = "fault " + std::string(1, static_cast<char>('a' + i % 26)) +
                             std::string(1, static_cast<char>('a' + i / 26));
    if (throttle.admit(what, 5.0)) ++written;
  }
  // All 82 failures share one time, so nothing is released by waiting: 32 kinds get their own
  // slot, the 33rd opens the shared one and the other 49 are held there.
  EXPECT_EQ(written, static_cast<int>(FAULT_KINDS_MAX) + 1);
}

TEST(FaultThrottle, AClockThatWentBackwardsDoesNotSilenceAKind) {
  FaultThrottle throttle;
  EXPECT_TRUE(throttle.admit("x", 5000.0));
  // Only the backwards step lets this through, as the difference of -4990 is far below the repeat
  // period.
  EXPECT_TRUE(throttle.admit("x", 10.0));
}

TEST(SharedFaultThrottle, ADashboardThatStaysDownWritesOneEntryPerKindFromAnyThread) {
  std::vector<std::string> written;
  double now = 100.0;
  // Neither callback locks: the throttle calls both under its own mutex, and the test itself
  // touches their data only while no worker runs.
  SharedFaultThrottle log([&](const std::string& entry) { written.push_back(entry); }, [&] { return now; });
  // Four workers, each a minute of failed polls: no answer, then statuses that differ only in number.
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&log, w] {
      for (int poll = 0; poll < 60; ++poll) {
        log.report("room poll: no answer from the dashboard (network error or time-out)");
        log.report("room poll: the dashboard answered with status " + std::to_string(500 + (poll + w) % 4));
      }
    });
  }
  for (std::thread& t : workers) t.join();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].find("room poll: "), 0u);
  now += FAULT_REPEAT_SECS;
  log.report("room poll: no answer from the dashboard (network error or time-out)");
  ASSERT_EQ(written.size(), 3u);
  // Four workers sent this text 60 times each: 240 reports, the first written and 239 held.
  EXPECT_NE(written[2].find("(and 239 more of this kind since its last entry)"), std::string::npos)
      << written[2];
}

}  // namespace
}  // namespace quorvel
