#pragma once
// Learns the game's announcement banners from the player's own game. Each banner belongs to an instant
// of the clock (1:00, 0:30, the end), so when the clock has been read just before and then at that
// instant, the banner region is captured: once per reading in the seconds before it, and every frame over
// the second after it. The captures whose banner has settled and that differ from those before it give
// the template, which is kept only when the banner detector, with it, names the banner in its own
// captures and finds it in none of the captures before it.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "vision/hud_detectors.h"

namespace quorvel {

namespace banner_learner {
// The region is captured once per clock reading this many seconds before each banner's instant.
inline constexpr int BEFORE_SECS = 4;
// A reading up to this many seconds past the instant still counts as at it (a poll may skip a second).
inline constexpr int LATE_SECS = 2;
// How long the region is captured, every frame, from the reading at the instant.
inline constexpr double AFTER_SECS = 1.0;
// The most captures kept on each side of an instant. A clock that stays on one second before the instant
// (a stalled game, a frozen capture) reads again at every poll, and frames may come faster than the
// heartbeat's: neither may grow the captures without end.
inline constexpr std::size_t MAX_BEFORES = 2 * BEFORE_SECS;
inline constexpr std::size_t MAX_AFTERS = 16;
// Grey levels by which a banner pixel differs from the same pixel in every capture before the banner.
inline constexpr int DIFF_MIN = 28;
// Grey levels by which a pixel of the settled banner may vary over the settled captures: the scene that
// moves behind a translucent bar shows through a little.
inline constexpr int SPREAD_MAX = 24;
// A capture is settled when it agrees, within SPREAD_MAX, with the last one on this share of the
// pixels in which the last two agree with each other and differ from the captures before the banner.
inline constexpr double SETTLED_SHARE = 0.9;
inline constexpr std::size_t MIN_SETTLED = 2;
// A row or column is part of the banner when this share of it belongs to the banner.
inline constexpr double LINE_SHARE = 0.05;
// The least share of the banner's box that belongs to the banner.
inline constexpr double MIN_FILL = 0.1;
// The least size of the banner's box, as shares of the region's width and height: the banner fills most
// of its region, where a line of text beside it does not.
inline constexpr double MIN_WIDTH = 0.5;
inline constexpr double MIN_HEIGHT = 0.3;
// Pixels the banner's box keeps from every edge of the region: changes that reach the edges are the
// scene's.
inline constexpr int EDGE = 2;
}  // namespace banner_learner

struct BannerLearning {
  // ("banners/LABEL.png", PNG bytes) of a grey template at the captures' size.
  std::optional<std::pair<std::string, std::string>> file;
  std::string reason;  // "could not learn ...: ..." when `file` is empty
};

// The captures of one banner's instant.
class BannerLearner {
 public:
  explicit BannerLearner(std::string label) : label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  // A capture of the banner region before the banner's instant.
  void add_before(RgbaImage region) { before_.push_back(std::move(region)); }
  // A capture over the second after the reading at the instant, in time order.
  void add_after(RgbaImage region) { after_.push_back(std::move(region)); }
  std::size_t befores() const { return before_.size(); }
  std::size_t afters() const { return after_.size(); }
  // Learns the template and checks it with `current`, the banner detector's templates as it loaded them;
  // fails closed with the reason, and learns nothing when `current` already names the banner. It runs the
  // detector's search over every capture, which is too slow for a frame.
  BannerLearning finish(const LabelledTemplates& current) const;

 private:
  std::string label_;
  std::vector<RgbaImage> before_, after_;
};

// When to capture for banner learning, from the clock's corroborated readings: once at each reading in
// the BEFORE_SECS before a banner's instant, then every frame for AFTER_SECS from the reading at it. A
// reading elsewhere drops captures still waiting for their instant.
class BannerWatch {
 public:
  // A corroborated reading of the clock at `now`; 0 is the end of the match.
  void clock_read(int seconds, double now);
  // Whether this frame captures the banner region for learning.
  bool wants_capture(double now) const;
  void add(RgbaImage region, double now);
  // The captures of an instant whose second is over at `now`, handed over once.
  std::optional<BannerLearner> take_complete(double now);
  void forget();

 private:
  std::optional<BannerLearner> learner_;
  int instant_ = 0;
  bool before_due_ = false;
  std::optional<double> after_until_;
};

}  // namespace quorvel
