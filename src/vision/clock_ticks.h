#pragma once
// Tells, cheaply and from every frame's capture of the clock region, whether a clock ticks there: a
// digit-sized cell whose steady pixels change once a second, in step, at one place. It knows no digit
// shapes, so it sees a clock the reader has no glyphs for; it only says when learning the glyphs is
// worth its cost, and the learner decides whether what ticks is a clock.

#include <cstdint>
#include <deque>
#include <vector>

#include "image/image.h"

namespace quorvel {

namespace clock_ticks {
// A pixel moving by at most this many grey levels between two captures holds still.
inline constexpr int HELD_LEVELS = 10;
// A digit's width at the 1440-pixel reference height: the cell in which a turn's changes gather.
inline constexpr double DIGIT_WIDTH = 21.0;
// Pixels that stop holding at one turn, in the digit's cell beyond what a cell of the band shows by
// chance, at the reference height.
inline constexpr double TURN_PIXELS = 8.0;
// Turns in a row, a second apart, at one place, before the clock counts as ticking.
inline constexpr int TURNS_IN_STEP = 5;
// How far a turn may fall from a whole number of seconds after the run's first (a game that redraws
// late, a frame taken late); a turn the scene hid may be skipped.
inline constexpr double TURN_SLACK = 0.25;
// The newest turn of the run is at most this old when the clock still counts as ticking.
inline constexpr double TICKING_FOR = 2.5;
}  // namespace clock_ticks

class ClockTicks {
 public:
  // One capture of the clock region of a game area `game_height` pixels high, taken at `time`. Another
  // size, or a time not after the last, starts afresh.
  void add(const RgbaImage& region, int game_height, double time);
  // Whether a clock ticked in the captures up to `now`.
  bool ticking(double now) const;
  void clear();

 private:
  struct Turn {
    double time = 0;
    int x = 0;         // the cell's left column in the band
    int run = 1;       // turns a second apart, at this place, ending with this one
    double first = 0;  // the time of the run's first turn
  };
  // Per band column, the pixels a capture changed that were steady before it or became steady after.
  struct Changes {
    double time = 0;
    std::vector<int> columns;
  };
  void judge(const Changes& c);
  void turn_at(double time, int x);

  int game_height_ = 0, width_ = 0, height_ = 0;
  double last_time_ = 0;
  double interval_ = 0;  // the typical time between captures
  int bright_ = 255;     // the level above which the newest capture's brightest 30 % of pixels lie
  GreyImage band_;
  std::vector<std::uint8_t> held_;  // captures each pixel has held still for
  std::deque<Changes> recent_;      // the newest captures', until the pixels they changed settle
  std::vector<std::uint8_t> row_;   // one band row in grey, scratch
  std::vector<std::uint16_t> breaks_, arrivals_;  // per column, scratch
  std::vector<Turn> turns_;
};

}  // namespace quorvel
