/*
 * Feeds BannerWatch clock readings and frames, and checks how many captures it hands over for each
 * banner's instant. Only the counts matter, so the images are blank 2 x 2 ones and no template is
 * learned.
 */
#include "vision/banner_learner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct Handed {
  std::string label;
  std::size_t befores, afters;
  friend bool operator==(const Handed&, const Handed&) = default;
};

// Frames every 0.2 s; readings[i] (when there is one) arrives on frame 5 * i. What the watch hands over.
std::vector<Handed> watch(const std::vector<std::optional<int>>& readings) {
  BannerWatch w;
  std::vector<Handed> out;
  // The 10 extra frames, 2 s, let the second after the last reading run out, so its captures are
  // still handed over.
  for (std::size_t f = 0; f < readings.size() * 5 + 10; ++f) {
    const double now = 0.2 * static_cast<double>(f);
    // The reading goes in before the capture, so its own frame counts: the 6 afters run from 0 to
    // 1.0 s.
    if (f % 5 == 0 && f / 5 < readings.size() && readings[f / 5]) w.clock_read(*readings[f / 5], now);
    if (w.wants_capture(now)) w.add(RgbaImage(2, 2), now);
    if (auto done = w.take_complete(now)) out.push_back({done->label(), done->befores(), done->afters()});
  }
  return out;
}

TEST(BannerWatch, CapturesBeforeEachInstantAndForASecondAfterTheReadingAtIt) {
  const std::nullopt_t none = std::nullopt;
  // For 1:00, readings from 64 to 61 count as before it and 60 to 58 as at it, so 61 followed by
  // 57 hands over nothing.
  static const struct {
    const char* what;
    std::vector<std::optional<int>> readings;
    std::vector<Handed> handed;
  } cases[] = {
      {"the clock through 1:00", {66, 65, 64, 63, 62, 61, 60, 59, 58}, {{"one_minute", 4, 6}}},
      {"a poll that skips 1:00", {62, 61, 59, 58}, {{"one_minute", 2, 6}}},
      {"reads lost for a while before 1:00", {63, none, none, 60, 59}, {{"one_minute", 1, 6}}},
      {"0:30 and the end", {32, 31, 30, 29, 2, 1, 0}, {{"thirty_seconds", 2, 6}, {"game_over", 2, 6}}},
      {"first read at the instant: nothing before it", {60, 59, 58}, {}},
      {"read too long after the instant", {61, 57, 56}, {}},
      {"a jump away before the instant", {63, 62, 45, 44}, {}},
      {"a jump back up before the instant", {63, 62, 300, 60}, {}},
      {"a clock stuck before the instant keeps a bounded few captures",
       {62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 61, 60},
       {{"one_minute", 8, 6}}},
  };
  for (const auto& c : cases) EXPECT_EQ(watch(c.readings), c.handed) << c.what;
}

}  // namespace
}  // namespace quorvel
