#pragma once
// Reads the game's match clock off the screen by matching the digit glyphs against a slanted band of
// the clock region, and trusts a value only once the reads before it have moved with the wall clock.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_folder.h"
#include "vision/game_window.h"
#include "vision/matrix.h"
#include "vision/ncc.h"
#include "vision/screen.h"

namespace quorvel {

// The clock reader's constants keep the short names the reader's rules use; their own namespace keeps
// them apart from the HUD's (whose REF_H is a whole number of pixels) in files that use both.
namespace clock_reader {
inline constexpr FracBox ROI_FRAC{0.8449, 0.7944, 0.9449, 0.8394};
inline constexpr double BAND_FRAC[2] = {0.2769, 0.7846};
inline constexpr double REF_H = 1440.0;
inline constexpr double TILT_A = -6.655;
inline constexpr double TILT_B = 0.06269;
inline constexpr int DY_WIN = 2;
inline constexpr double THRESH = 0.75;
inline constexpr int MAX_MINUTES = 15;
inline constexpr std::size_t CLOCK_HISTORY = 4;
// A placement beside a run, where a digit the run lacks would stand, scoring at least this is that digit
// read too faintly: the run is partial.
inline constexpr double SLOT_EVIDENCE = 0.5;
// Beside a two-digit run, a place so bright that a glyph there would keep less than this share of the
// run's own contrast (stroke over surround) could hide a digit: glare has washed it out.
inline constexpr double WASHED_OUT = 0.3;
// Before an m:ss run, where only a tens-of-minutes digit could be missing, the same with this share.
inline constexpr double WASHED_OUT_BEFORE_MINUTES = 0.0;
// In a washed-out place a placement scoring this much is already a digit's trace.
inline constexpr double FAINT_EVIDENCE = 0.4;
// Polls in a row that find no glyph at all (a loading screen, the lobby) before the reader forgets
// where the clock's run sat.
inline constexpr int FORGET_AFTER_EMPTY = 5;
}  // namespace clock_reader

// Why a read gives no value.
enum class ClockRefusal {
  none,            // a value was read
  no_digits,       // no glyph reached the threshold
  not_a_clock,     // the digits spell no legal clock
  uneven_spacing,  // the gaps between the glyphs are not those of m:ss or mm:ss
  partial_run,     // a digit scored just short of the threshold beside the run
  washed_out,      // where a lost digit would stand the scene is about as bright as the strokes
  fewer_digits,    // fewer digits than the clock showed a moment ago, away from 10:00 and 1:00
  off_place,       // the run does not sit where the clock's run sat in earlier confirmed reads
};
// Words for a refusal, as overlay-probe prints them ("partial run"); empty for none.
std::string_view refusal_text(ClockRefusal refusal);

struct DigitTemplate {
  char digit = '0';
  Matrix image;
};
// Ascending digit order; the assembly's tie-breaks depend on it.
using DigitTemplates = std::vector<DigitTemplate>;

// A digit placement scoring at least the threshold: band column x, width tw, top row dy.
struct GlyphCandidate {
  double score = 0.0;
  std::size_t x = 0;
  std::size_t tw = 0;
  char digit = '0';
  long long dy = 0;
};

struct BandRead {
  std::string digits;
  double score = 0.0;
  std::vector<GlyphCandidate> glyphs;  // the chain read, left to right
};

struct ClockRead {
  std::optional<int> value;
  double score = 0.0;
  ClockRefusal refusal = ClockRefusal::no_digits;
  BandRead band;  // what was decoded, whether or not it became a value
};

// The digit templates of `folder` ("0.png" ... "9.png"), grey, Lanczos-scaled when scale is not 1.0.
// Fails with "no digit templates in FOLDER" when no digit file exists; an undecodable file fails too.
DigitTemplates load_digit_templates(double scale, const AssetFolder& assets,
                                    std::string_view folder = "glyphs");

// The width of the colon file "colon.png" of `folder`, scaled like the digits; 0 when there is none or it
// cannot be decoded. The colon is never matched, but its file tells how much room the clock gives it.
std::size_t load_colon_width(double scale, const AssetFolder& assets, std::string_view folder = "glyphs");

// Every placement of every template at the predicted row +- DY_WIN that scores at least `thresh`, in
// matching order: digit, then column, then row offset.
std::vector<GlyphCandidate> glyph_candidates(const Matrix& band, const DigitTemplates& templates,
                                             double scale, double thresh = clock_reader::THRESH);

// The candidates, and for every band column the best score of any template whose left edge stands
// there (at any searched row; -1 where no template fits): the near misses that tell a lost digit.
struct BandScan {
  std::vector<GlyphCandidate> candidates;
  std::vector<double> best;
};
BandScan scan_band(const Matrix& band, const DigitTemplates& templates, double scale,
                   double thresh = clock_reader::THRESH);
// The same with each template's NccTemplate made beforehand (prepare()), in the same order.
BandScan scan_band(const Matrix& band, const DigitTemplates& templates,
                   const std::vector<NccTemplate>& prepared, double scale,
                   double thresh = clock_reader::THRESH);
std::vector<NccTemplate> prepare(const DigitTemplates& templates);

// Whether the run read from a band can be the whole clock: ClockRefusal::none when it can, otherwise
// why not. The gaps must be those of m:ss or mm:ss (digit pairs close, the colon's wider gap before the
// last two digits, no gap that could hold a digit); where a digit the run lacks would stand, no
// placement may score SLOT_EVIDENCE, and the scene there must not be washed out. Nothing
// here assumes how the clock is aligned. A clock that gives its colon a digit's room (a monospaced one)
// tells so by a colon file `colon_width` wide: the colon's gap may then be as wide as that file, up to
// one and a half digits.
ClockRefusal check_run(const Matrix& band, const DigitTemplates& templates, double scale,
                       const BandScan& scan, const BandRead& read, std::size_t colon_width = 0);
// The maximum-total chain of non-overlapping candidates, left to right, and the mean of its scores.
BandRead assemble(std::vector<GlyphCandidate> candidates);

// The digits read left to right from a grey band, and the mean score of their glyphs.
BandRead decode_band(const Matrix& band, const DigitTemplates& templates, double scale,
                     double thresh = clock_reader::THRESH);

// Whole seconds of a digit string with the colon put back before the last two digits; nothing when it
// is not a legal clock (2 to 4 digits, seconds at most 59, minutes at most 15).
std::optional<int> to_seconds(std::string_view digits);

// The band rows of a captured clock region of h rows: trunc(0.2769 h) through trunc(0.7846 h).
std::pair<int, int> band_rows(int h);

// The band of a clock-region image as a matrix.
Matrix clock_band(const RgbaImage& region);

class ClockReader {
 public:
  ClockReader(const AssetFolder& assets, const Screen& screen, std::string glyph_folder = "glyphs",
              int agree_needed = 2, double tolerance = 1.5);

  // The corroborated clock value in whole seconds, or nothing. `now` is wall-clock seconds.
  std::optional<int> poll(std::optional<double> now = std::nullopt);
  // The same with the clock region already captured from a game area `game_height` pixels high, for a
  // frame that captures the region for another use too and must not capture it twice.
  std::optional<int> poll_region(const RgbaImage& region, int game_height,
                                 std::optional<double> now = std::nullopt);
  // One uncorroborated read; locates the window itself when none is given.
  ClockRead read_once(std::optional<GameWindow> window = std::nullopt);
  // (wall-clock time, value) of the newest reads, oldest first; empty when the newest found no clock.
  const std::vector<std::pair<double, int>>& history() const { return history_; }

  // What one read decoded, for tools that explain a read: the digit string and its score.
  BandRead decode_region(const RgbaImage& region, int game_height);
  // One read of a captured clock region, with its run checked; no corroboration, no memory.
  ClockRead read_region(const RgbaImage& region, int game_height);
  // Why the newest poll gave nothing (none when it read a value, corroborated or not).
  ClockRefusal last_refusal() const { return last_refusal_; }

 private:
  // Where the clock's run sat in the newest confirmed read, and what it showed when.
  struct RunPlace {
    std::size_t count = 0;
    std::size_t left = 0, right = 0;
    int value = 0;
    double time = 0;
  };
  const DigitTemplates& templates_for(int game_height);
  ClockRefusal check_place(const BandRead& band, double now) const;
  std::optional<int> corroborate(ClockRead read, double now);

  const AssetFolder& assets_;
  const Screen& screen_;
  std::string glyph_folder_;
  int agree_needed_;
  double tolerance_;
  std::optional<double> cached_scale_;
  DigitTemplates cached_templates_;
  std::vector<NccTemplate> prepared_;  // cached_templates_' own, made once a height
  std::size_t colon_width_ = 0;
  std::vector<std::pair<double, int>> history_;
  std::optional<RunPlace> place_;
  std::size_t glyph_width_ = 0;
  int empty_polls_ = 0;
  ClockRefusal last_refusal_ = ClockRefusal::no_digits;
};

}  // namespace quorvel
