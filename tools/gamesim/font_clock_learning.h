#pragma once
// Learning runs over clocks drawn by the font clock (font_clock.h): digit sets of TrueType fonts, of the
// simulator's unseen shapes and of the shipped glyph files, each at its own place in the clock region;
// captures at a rate, over scenes that change at every capture, every few seconds or hardly at all, with
// turns drawn late and captures stamped early; and single reads of held-back captures (other clock
// values, other scenes) with the learned glyphs and with the set's own glyph files. Test support.

#include <functional>
#include <string>
#include <vector>

#include "assets/asset_folder.h"
#include "gamesim/font_clock.h"
#include "vision/clock_learner.h"

namespace quorvel::fontclock {

struct DigitSet {
  std::string name;
  std::function<Face(double scale)> face;  // the set at a game area's height / 1440
  Ink ink;
  Placement place;  // at the reference height; `right` scales with the game area, `drop` does not
};

// TrueType fonts of Debian packages (monospace and proportional, bold and regular; a set whose font file
// is missing is left out), then the simulator's three unseen shapes, then `shipped` (the glyph files the
// program carries) when given: all drawn by the font clock.
std::vector<DigitSet> digit_sets(const AssetFolder* shipped = nullptr);
// Only the TrueType sets.
std::vector<DigitSet> truetype_sets();

enum class Scenes { every_capture, every_few_seconds, mostly_still };
enum class Turns { on_time, late_and_early };
const char* scenes_name(Scenes s);
const char* turns_name(Turns t);

struct LearningCase {
  int game_height = 1440;
  double rate = 5;  // captures a second
  Scenes scenes = Scenes::every_capture;
  Turns turns = Turns::on_time;
  int start = 194;  // the clock's value at the first capture (3:14)
  double seconds = 16;
  // From this time on (the first capture is at 0.37 s) the clock stands still, or, with `jump`, jumps
  // by that many seconds and counts on: a paused game, a room sync.
  double stops_at = 1e9;
  int jump = 0;
};

// The most a pixel of the region outside the reader's band is covered by the set's clock showing
// `seconds` at a game height (0 to 1): a clock the game draws lies within the band.
double ink_outside_band(const DigitSet& set, int game_height, int seconds);

// Learns from a run of captures of the set's clock.
ClockLearning learn(const DigitSet& set, const LearningCase& c);

struct ReadTally {
  int right = 0, none = 0, wrong = 0;
  // Wrong values the reader would report: reads of a run of held-back captures one second apart, taken
  // as the reader's poll takes them (two reads in step before a value counts).
  int corroborated_wrong = 0;
};
// Held back from learning: captures of the set's clock at a game height, at other clock values (m:ss
// and mm:ss) over other scenes than any learning run's.
struct HeldBack {
  int truth;
  RgbaImage capture;
};
std::vector<HeldBack> held_back(const DigitSet& set, int game_height);
// Single reads of the held-back captures, as the clock reader makes them, with the glyph files of `glyphs`;
// each wrong read is described in `wrong_reads` when given ("9:58 read as 4:31 (431)").
ReadTally read_held_back(const std::vector<HeldBack>& captures, int game_height, const AssetFolder& glyphs,
                         std::vector<std::string>* wrong_reads = nullptr);
// The set's own glyph files (cut from the set at the reference height).
MemoryAssetFolder own_glyphs(const DigitSet& set);
MemoryAssetFolder learned_glyphs(const LearnedGlyphs& glyphs);

}  // namespace quorvel::fontclock
