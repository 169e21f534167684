#pragma once
// The clock learner's stages, inside the vision library: from the captures to the scene and the strokes'
// level (statistics and masks), to the seconds of the clock and where they turn, to the last digit's cell
// and the turn of the tens digit, to the glyphs, and to the check of the glyphs as the reader reads them.
// Each stage gives its result or the reason the captures cannot be learned from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "image/image.h"
#include "vision/clock_learner.h"

namespace quorvel::clock_learner {

// One value per band pixel, row by row.
using Plane = std::vector<double>;
using Mask = std::vector<std::uint8_t>;

double median(std::vector<double> v);

// Why captures cannot be learned from, in the words of "could not learn: ...".
struct Refused {
  std::string why;
};

// A stage's result, or why there is none.
template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(Refused refused) : v_(std::move(refused)) {}
  explicit operator bool() const { return std::holds_alternative<T>(v_); }
  T& operator*() { return std::get<T>(v_); }
  const T& operator*() const { return std::get<T>(v_); }
  T* operator->() { return &std::get<T>(v_); }
  const T* operator->() const { return &std::get<T>(v_); }
  const std::string& why() const { return std::get<Refused>(v_).why; }

 private:
  std::variant<T, Refused> v_;
};

// Captures [first, last) in time order.
struct Run {
  std::size_t first = 0, last = 0;
  std::size_t size() const { return last - first; }
};

// The band's size, and where a pixel sits in a plane of it.
struct BandShape {
  int w = 0, h = 0;
  std::size_t at(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  }
};

// The captures learned from, in time order: all of the learner's, or all but those left out.
struct Captures {
  std::vector<double> times;
  std::vector<const GreyImage*> images;
  BandShape band;
  int game_height = 0;
  double scale = 1;  // the game area's height over the reference height
  std::size_t size() const { return times.size(); }
  // The factor that brings the band to the glyph files' reference height.
  double to_reference() const;
  // A capture's moment as a note gives it: seconds since the first capture ("3.4 s").
  std::string moment(std::size_t f) const;
};

// ---- Statistics and masks ----

struct PixelStats {
  Plane mean, spread;
};

// Running sums of every band pixel over the captures, so that the statistics of any runs of captures
// cost one pass over the band whatever their length. Grey values keep the sums exact in 32 bits.
class RunningSums {
 public:
  explicit RunningSums(const std::vector<const GreyImage*>& frames);
  PixelStats stats(const std::vector<Run>& runs) const;

 private:
  std::size_t pixels_;
  std::vector<std::uint32_t> sum_, squares_;  // (captures + 1) x pixels, the first row all 0
};

// The scene behind the clock over all captures: its typical level and spread, and the strokes' level.
struct Scene {
  double mean = 0, spread = 0, ink = 0;
  // How near the strokes' level a pixel must be to show them, and how much a pixel must change to count.
  double near_ink() const;
};

// The scene and the strokes' level; refused when the scene hardly changed, nothing held still in front
// of it, or the strokes hardly stand out.
Outcome<Scene> scene_of(const Captures& captures, const RunningSums& sums);

// How much of each pixel the clock's stroke covers, from statistics over a changing scene.
Plane cover_of(const PixelStats& st, const Scene& scene);
// The strokes: pixels the stroke covers at least half of, without lone pixels.
Mask strokes_of(const Plane& cover, const BandShape& band);
// A mask grown by `r` pixels every way.
Mask grown(const Mask& m, const BandShape& band, int r);
// Pixels of columns [x0, x1] whose cover differs by half a pixel or more between two shapes.
int differing(const Plane& a, const Plane& b, const BandShape& band, int x0, int x1);
// The set pixels of columns [x0, x1].
int count_in(const Mask& m, const BandShape& band, int x0, int x1);

// The pixels that change by more than `near_ink` from each capture to the next.
std::vector<std::size_t> changes_between(const std::vector<const GreyImage*>& images, double near_ink);
// Whether a change between two captures (`changed` of `pixels`) leaves the scene where it was.
bool scene_held(std::size_t changed, std::size_t pixels);
// Where the scene behind the clock holds still: the captures split at each change of the scene.
std::vector<Run> still_stretches(const std::vector<std::size_t>& changes, std::size_t pixels);

// One second of the clock: its captures, and the strokes seen over them.
struct Second {
  long long key = 0;
  Run run;
  Plane cover;
  Mask strokes;
};

// How much of each pixel the clock's stroke covers over runs of captures, told from the scene in the way
// the captures allow. Where the scene changes from capture to capture, a covered pixel holds the strokes'
// level while the scene spreads (cover_of). Where it holds still for several seconds (a player standing,
// a scene cut every few seconds), every pixel shows one level through a second and spread tells nothing;
// there the clock is the only thing that changes from second to second, so a pixel is covered as far as
// it stands above the darkest level it shows in the still stretch (the scene, in a second whose digit
// leaves it bare). A pixel light in every second of the stretch is told across the stretch's scene cuts,
// from the captures around it: a stroke holds its level across a cut, the scene does not. So a still
// stretch neither passes its bright scene off as strokes nor hides the strokes it shows.
class CoverModel {
 public:
  CoverModel(const RunningSums& sums, const std::vector<Run>& stretches, const std::vector<Second>& seconds,
             const Scene& scene, double near_ink);
  Plane cover(const std::vector<Run>& runs) const;

 private:
  struct Still {
    Plane floor;   // the darkest level each pixel shows in a second of the stretch
    Plane across;  // the cover of pixels light through the stretch, told across its cuts
  };
  Plane by_floor(const PixelStats& st, const Still& still) const;

  const RunningSums& sums_;
  Scene scene_;
  std::vector<Still> stills_;
  std::vector<int> still_of_;  // each capture's still stretch, -1 for none
};

// Each second's cover and strokes; refused when a second shows too few strokes for a clock.
std::optional<Refused> give_strokes(std::vector<Second>& seconds, const CoverModel& covers,
                                    const Captures& captures);
// The captures, by their place in `captures`, in which a bright scene washed the clock out; refused when
// a capture hides the clock.
Outcome<std::vector<std::size_t>> washed_out(const std::vector<Second>& seconds, const Captures& captures,
                                             const Scene& scene);

// ---- Seconds and their turns ----

// The captures grouped into seconds of the clock, the second turning `turn` seconds after each whole
// second from the first capture.
std::vector<Second> seconds_of(const std::vector<double>& times, double turn);
// Where in each second the clock turns, from how the strokes held over each pair of captures in a row.
double turn_place(const Captures& captures, const Scene& scene, const std::vector<std::size_t>& pair_changes);
// The seconds of the counting clock, each with enough captures, none missing, their turns followed
// capture by capture; refused when too few captures a second, a gap, or too few seconds.
Outcome<std::vector<Second>> counted_seconds(const Captures& captures, const Scene& scene,
                                             const std::vector<std::size_t>& pair_changes);

// ---- The last digit's cell and the tens digit ----

// Columns [left, right] of the band: where the last digit is drawn.
struct Cell {
  int left = 0, right = 0;
  int width() const { return right - left + 1; }
};
// The columns that change at most turns of a second; refused when none do, or too wide a run does.
Outcome<Cell> digit_cell(const std::vector<Second>& seconds, const BandShape& band, double scale);
// Keys of a second whose last digit is 9, one for each beat of ten seconds at which the tens digit may
// have changed, the likeliest first; refused when the last digit stood still at a turn or the tens digit
// never changed.
Outcome<std::vector<long long>> keys_of_nine(const std::vector<Second>& seconds, const CoverModel& covers,
                                             const Cell& cell, const Captures& captures);
// The last digit of the second `key`, the second `key_of_nine` showing 9.
int label_of(long long key, long long key_of_nine);

// ---- The glyphs ----

// Where a glyph is cut from the band: columns [x0, x1] (the last digit's cell) and rows [y0, y1].
struct GlyphBox {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
// The rows the digits' strokes cover in the cell, whatever the seconds' labels; refused when the digits
// do not fit the band.
Outcome<GlyphBox> glyph_box(const std::vector<Second>& seconds, const Cell& cell, const Captures& captures);
// Each digit's glyph, from the last digit's cell in the seconds labelled with it, and the colon's, in
// the glyph files' form.
LearnedGlyphs glyphs_of(const std::vector<Second>& seconds, const CoverModel& covers, const GlyphBox& box,
                        long long key_of_nine, const Captures& captures);

// The clock's digit places as a learned set reads them in step with the clock: the clock's value at the
// second keyed 0, and each place's glyph (0 the last digit, 1 the tens, 2 and 3 the minutes) from the last
// digit's, in columns and rows; nothing for a place no such read held.
struct Places {
  long long start = 0;
  std::array<std::optional<std::pair<int, int>>, 4> offset;
};
// The digit a clock showing `value` seconds draws at a place; nothing where it draws none.
std::optional<int> digit_at(long long value, std::size_t place);
// The learned digits again, each from every place that showed it over the seconds (the tens and the
// minutes hold a digit for many seconds where the last digit shows it for one); the colon as learned.
LearnedGlyphs pooled_glyphs(const LearnedGlyphs& glyphs, const std::vector<Second>& seconds,
                            const CoverModel& covers, const GlyphBox& box, const Places& places,
                            const Captures& captures);

// ---- The check ----

// The learned set as the reader reads the captures with it: kept with the last capture read in step,
// refused when it reads one wrong, out of step too often, or leaves a learned digit unread.
// With `places`, gives where the reads in step placed each digit place whenever they told the clock's
// value, kept or refused.
Outcome<ClockLearning> checked(LearnedGlyphs glyphs, const std::vector<Second>& seconds,
                               long long key_of_nine, const Captures& captures, Places* places = nullptr);

}  // namespace quorvel::clock_learner
