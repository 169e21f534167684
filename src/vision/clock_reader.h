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
}  // namespace clock_reader

struct DigitTemplate {
  char digit = '0';
  Matrix image;
};
// Ascending digit order; the assembly's tie-breaks depend on it.
using DigitTemplates = std::vector<DigitTemplate>;

struct BandRead {
  std::string digits;
  double score = 0.0;
};

struct ClockRead {
  std::optional<int> value;
  double score = 0.0;
};

// The digit templates of `folder` ("0.png" ... "9.png"), grey, Lanczos-scaled when scale is not 1.0.
// Fails with "no digit templates in FOLDER" when no digit file exists; an undecodable file fails too.
DigitTemplates load_digit_templates(double scale, const AssetFolder& assets,
                                    std::string_view folder = "glyphs");

// A digit placement scoring at least the threshold.
struct GlyphCandidate {
  double score = 0.0;
  std::size_t x = 0;
  std::size_t tw = 0;
  char digit = '0';
};

// Every placement of every template at the predicted row +- DY_WIN that scores at least `thresh`, in
// matching order: digit, then column, then row offset.
std::vector<GlyphCandidate> glyph_candidates(const Matrix& band, const DigitTemplates& templates,
                                             double scale, double thresh = clock_reader::THRESH);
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
  // One uncorroborated read; locates the window itself when none is given.
  ClockRead read_once(std::optional<GameWindow> window = std::nullopt);
  // (wall-clock time, value) of the newest reads, oldest first; empty when the newest found no clock.
  const std::vector<std::pair<double, int>>& history() const { return history_; }

  // What one read decoded, for tools that explain a read: the digit string and its score.
  BandRead decode_region(const RgbaImage& region, int game_height);

 private:
  const DigitTemplates& templates_for(int game_height);

  const AssetFolder& assets_;
  const Screen& screen_;
  std::string glyph_folder_;
  int agree_needed_;
  double tolerance_;
  std::optional<double> cached_scale_;
  DigitTemplates cached_templates_;
  std::vector<std::pair<double, int>> history_;
};

}  // namespace quorvel
