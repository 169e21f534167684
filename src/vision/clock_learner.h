#pragma once
// Learns the game's clock digits from captures of the running match clock, without any template: over
// about fifteen seconds the last digit shows all ten digits, one a second, and the second in which the
// tens digit changes is the one whose last digit is 9. Each digit's captures, over the changing scene
// behind the clock, are reduced to the glyph-file form (bright stroke on an even mid grey at the
// 1440-pixel reference height), and a set is kept only when the clock reader, with those glyphs, reads
// every capture it was learned from as a legal clock counting down with the captures' own times.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"

namespace quorvel {

namespace clock_learner {
// Seconds of the counting clock that must be seen: all ten last digits and a change of the tens digit.
inline constexpr int MIN_SECONDS = 11;
// Captures a second must hold to tell the clock's strokes from the scene behind them.
inline constexpr std::size_t MIN_FRAMES_PER_SECOND = 2;
// The scene behind the clock must change between captures by at least this much (grey levels, the
// median over the band of each pixel's spread) for the strokes to stand out.
inline constexpr double MIN_SCENE_SPREAD = 12.0;
// The strokes must stand at least this many grey levels above the scene's typical level.
inline constexpr double MIN_INK_CONTRAST = 30.0;
// A pixel is the clock's stroke during a second when the stroke covers at least this share of it.
inline constexpr double STROKE_COVER = 0.5;
// A capture hides the clock when its strokes' pixels stand off the strokes' level by more than this share
// of the strokes' contrast with the scene (the median over the strokes)...
inline constexpr double HIDDEN = 0.8;
// ... and washes it out when more than this share of the pixels around the strokes sit at their level.
inline constexpr double WASHED_OUT = 0.8;
// Washed-out captures, none next to another, are left out of learning up to this share of them all.
inline constexpr double WASHED_DROPPED = 0.1;
// The game may draw a turn of its clock this late, and a capture may carry a time this much early: the
// captures this near a turn may show the second on its other side.
inline constexpr double LATE_TURN = 0.25;
}  // namespace clock_learner

// Digit glyphs learned from the clock, in the glyph files' form at the reference height.
struct LearnedGlyphs {
  std::array<std::optional<GreyImage>, 10> digits;
  std::optional<GreyImage> colon;
  // The digits learned, in ascending order ("0123456789").
  std::string learned() const;
  // The glyph files: ("glyphs/D.png", PNG bytes) for each learned digit, then "glyphs/colon.png".
  std::vector<std::pair<std::string, std::string>> files() const;
};

// The clock as a capture showed it: the capture's time and the clock's value in seconds.
struct ClockSeen {
  double time = 0;
  int seconds = 0;
};

struct ClockLearning {
  std::optional<LearnedGlyphs> glyphs;
  std::string reason;  // "could not learn: ..." when glyphs is empty
  // With glyphs: the last capture they read in step with the clock, every other such read agreeing.
  std::optional<ClockSeen> last_read = std::nullopt;
};

class ClockLearner {
 public:
  // One capture of the clock region (the reader's ROI_FRAC of the game area) of a game area
  // `game_height` pixels high, taken at `time` seconds. Captures come in time order. Keeps only a grey
  // copy of the reader's band, so that it is cheap enough for the frame that captures.
  void add(const RgbaImage& region, int game_height, double time);
  std::size_t frames() const { return frames_.size(); }
  // Learns from every capture added; fails closed with the reason.
  ClockLearning finish() const;

 private:
  // Learns from the captures `use` (places in frames_); when some are washed out and `may_drop_washed`,
  // learns again without them.
  ClockLearning learn(const std::vector<std::size_t>& use, bool may_drop_washed) const;
  struct Capture {
    GreyImage band;  // the band rows of the region, grey, at the game's own size
    double time;
  };
  std::vector<Capture> frames_;
  int game_height_ = 0;
  int region_width_ = 0, region_height_ = 0;
  std::string refused_;
};

}  // namespace quorvel
