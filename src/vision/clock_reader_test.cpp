/*
 * Checks the clock reader from digit strings up to whole polls, using digit glyphs made of random
 * texture instead of game art. The early tests feed strings, glyph candidates and hand-built bands
 * straight to the free functions. The later ones go through ClockReader, with a Screen that draws
 * the requested region on demand and a memory folder holding the same glyphs as PNGs. Drawing and
 * matching share one set of glyphs and the slant constants from the header, so an unspoilt glyph
 * should correlate almost perfectly. Wall-clock times are passed in as numbers, so no test waits.
 */
#include "vision/clock_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "image/png.h"

namespace quorvel {
namespace {

// The last two digits are seconds and whatever precedes them is minutes: "1421" gives 14 * 60 + 21
// = 861, and "21" has no minutes at all. "1460" fails on its seconds and "1600" on its minutes,
// while a colon, letter or sign is refused rather than skipped.
TEST(ToSeconds, LegalClocksOnly) {
  struct Case {
    const char* digits;
    std::optional<int> want;
  };
  static const Case cases[] = {
      {"1421", 861},
      {"142", 102},
      {"21", 21},
      {"0005", 5},
      {"1559", 959},
      {"000", 0},
      {"1", std::nullopt},
      {"14210", std::nullopt},
      {"", std::nullopt},
      {"1460", std::nullopt},
      {"1600", std::nullopt},
      {"1:21", std::nullopt},
      {"a12", std::nullopt},
      {"-12", std::nullopt},
      {"959", 599},
  };
  for (const Case& c : cases) EXPECT_EQ(to_seconds(c.digits), c.want) << "'" << c.digits << "'";
}

// Candidates are written as score, column, width, digit. The chain is chosen by its total but
// reported by its mean: two glyphs of 0.8 total 1.6 and beat a single 0.95, yet the result is 0.8.
// Glyphs may touch, since one ending at column 5 can be followed by one starting at 5, but not by
// one starting at 4.
TEST(Assembly, MaximumTotalChainWithItsTieBreaks) {
  struct Case {
    const char* name;
    std::vector<GlyphCandidate> candidates;
    std::string digits;
    double score;
  };
  static const Case cases[] = {
      {"none", {}, "", 0.0},
      {"same digit at two rows keeps the higher", {{0.8, 10, 5, '1'}, {0.9, 10, 5, '1'}}, "1", 0.9},
      {"equal totals: the end first in sorted order", {{0.8, 0, 5, '1'}, {0.8, 0, 5, '2'}}, "1", 0.8},
      {"two narrow glyphs beat one wide misplaced one",
       {{0.95, 0, 10, '8'}, {0.8, 0, 5, '1'}, {0.8, 5, 5, '4'}},
       "14",
       0.8},
      {"equal predecessors: the earliest stays",
       {{0.8, 0, 5, '1'}, {0.8, 0, 5, '2'}, {0.9, 5, 5, '3'}},
       "13",
       0.85},
      {"unsorted input is sorted by column, stably", {{0.9, 20, 5, '6'}, {0.9, 0, 5, '5'}}, "56", 0.9},
      {"overlap by one column breaks the chain", {{0.8, 0, 5, '1'}, {0.9, 4, 5, '2'}}, "2", 0.9},
      {"no limit on gaps", {{0.8, 0, 5, '1'}, {0.8, 200, 5, '2'}}, "12", 0.8},
  };
  for (const Case& c : cases) {
    const BandRead r = assemble(c.candidates);
    EXPECT_EQ(r.digits, c.digits) << c.name;
    EXPECT_NEAR(r.score, c.score, 1e-12) << c.name;
  }
}

// Ten digit templates of random texture, distinct under correlation; 12 x 20 at the reference height.
DigitTemplates noise_digits(unsigned seed) {
  // A fixed seed gives the same glyphs each time within one build, so a test can call this again
  // and rely on the outcome.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(0, 255);
  DigitTemplates t;
  // Ascending order is needed twice: the assembly's tie-breaks rely on it, and the drawing helpers
  // find a glyph by indexing with digit - '0'.
  for (char d = '0'; d <= '9'; ++d) {
    Matrix m(20, 12);
    for (double& v : m.values) v = value(rng);
    t.push_back({d, m});
  }
  return t;
}

GreyImage to_grey_image(const Matrix& m) {
  GreyImage g(static_cast<int>(m.cols), static_cast<int>(m.rows));
  // The cast loses nothing for the noise glyphs, whose values are whole numbers from 0 to 255. The
  // PNGs made from them therefore decode to the same pixels.
  for (std::size_t i = 0; i < m.values.size(); ++i) g.pixels[i] = static_cast<std::uint8_t>(m.values[i]);
  return g;
}

// A clock region (w x h) showing `digits`, each glyph at the slanted row the reader predicts.
RgbaImage clock_region(const std::string& digits, const DigitTemplates& glyphs, int w, int h, double scale,
                       int x0 = 120) {
  // The background is reseeded on each call, so two captures of the same digits at the same size
  // are identical.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(110, 140);
  GreyImage g(w, h);
  for (auto& p : g.pixels) p = static_cast<std::uint8_t>(noise(rng));
  // Glyph rows are predicted relative to the band, so the band's top is added when drawing into
  // the whole region. For 65 rows it is trunc(0.2769 * 65) = 17.
  const int band_top = band_rows(h).first;
  auto x = static_cast<std::size_t>(x0 * scale);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // True just before the second-last digit. At scale 1 "1421" from column 120 lands at 120, 134,
    // 154 and 168: steps of 12 + 2, with 6 more for the colon. A two-digit string gets the extra
    // room before its first digit.
    if (i + 2 == digits.size()) x += static_cast<std::size_t>(6 * scale);  // the colon's room
    const Matrix& t = glyphs[static_cast<std::size_t>(digits[i] - '0')].image;
    // The row follows the glyph's centre, not its left edge. At scale 1 a 12-wide glyph at column
    // 120 gives -6.655 + 0.06269 * 126 = 1.24, so row 1; at column 168 it gives 4.25, so row 4.
    const long long p =
        round_half_even(clock_reader::TILT_A * scale +
                        clock_reader::TILT_B * (static_cast<double>(x) + static_cast<double>(t.cols) / 2.0));
    // The image is addressed column first and the matrix row first, hence the swapped order of the
    // two indices.
    for (std::size_t r = 0; r < t.rows; ++r)
      for (std::size_t c = 0; c < t.cols; ++c)
        g.at(static_cast<int>(x + c), static_cast<int>(band_top + p + static_cast<long long>(r))) =
            static_cast<std::uint8_t>(t.at(r, c));
    // Each gap is truncated by itself, so at scale 0.75 the pair gap is 1 column and the colon
    // adds 4.
    x += t.cols + static_cast<std::size_t>(2 * scale);
  }
  return to_rgba(g);
}

// Minutes are written even when zero and seconds are padded to two digits, so 5 becomes "005" and
// 745 becomes "1225".
std::string clock_digits(int seconds) {
  return std::to_string(seconds / 60) + (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
}

TEST(DecodeBand, ReadsSlantedDigitsAndTouchingGlyphs) {
  // The region below is 256 x 65, the size the reader captures from a 2560 x 1440 game, so no
  // scaling takes part and the score can be held to 1.0 within 1e-9.
  const DigitTemplates glyphs = noise_digits(1);
  for (const std::string digits : {"1421", "959", "000", "1559", "808"}) {
    const RgbaImage region = clock_region(digits, glyphs, 256, 65, 1.0);
    const BandRead r = decode_band(clock_band(region), glyphs, 1.0);
    EXPECT_EQ(r.digits, digits);
    EXPECT_NEAR(r.score, 1.0, 1e-9) << digits;
  }
  // A band where nothing reaches the threshold reads nothing.
  Matrix flat(34, 256, 128.0);
  // A constant band has no variation to correlate with, so no candidate arises and the score is
  // exactly 0, not merely small.
  EXPECT_EQ(decode_band(flat, glyphs, 1.0).digits, "");
  EXPECT_EQ(decode_band(flat, glyphs, 1.0).score, 0.0);
  // A uniform template and one taller than the band take no part.
  DigitTemplates odd = {{'1', Matrix(20, 12, 50.0)}, {'2', Matrix(40, 12, 0.0)}};
  // One bright pixel gives the tall template some contrast, so it is its 40 rows, more than the
  // band has, that rule it out and not uniformity.
  odd[1].image.at(0, 0) = 255;
  EXPECT_TRUE(glyph_candidates(clock_band(clock_region("11", glyphs, 256, 65, 1.0)), odd, 1.0).empty());
}

// A band of calm noise with glyphs placed at given columns, each at the row the reader predicts. A
// glyph of strength s below 1 is mixed with an unrelated pattern so that it scores about s: a digit
// the threshold lost. Columns [glare_from, glare_to) are lit as brightly as a screen goes.
struct Placed {
  char digit;
  std::size_t x;
  double strength = 1.0;
};
// Works at the reference scale only, with columns given directly so that a case can set any gap.
// Glyphs must start at column 93 or later: further left the predicted row rounds below 0 and the
// cast to an unsigned index would wrap.
Matrix band_with(const DigitTemplates& glyphs, const std::vector<Placed>& placed, std::size_t glare_from = 0,
                 std::size_t glare_to = 0) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> calm(110, 140), any(0, 255);
  Matrix band(34, 256);
  for (double& v : band.values) v = calm(rng);
  for (const Placed& p : placed) {
    const Matrix& t = glyphs[static_cast<std::size_t>(p.digit - '0')].image;
    const long long top =
        round_half_even(clock_reader::TILT_A + clock_reader::TILT_B * (static_cast<double>(p.x) +
                                                                       static_cast<double>(t.cols) / 2.0));
    // The weights' squares add up to 1, so the mix keeps about the glyph's own spread and
    // correlates with it at about the strength. For 0.6 the rest is 0.8, and a score near 0.6
    // falls between SLOT_EVIDENCE (0.5) and THRESH (0.75). At strength 1 the rest is 0 and the
    // glyph is copied unchanged.
    const double rest = std::sqrt(1.0 - p.strength * p.strength);
    for (std::size_t r = 0; r < t.rows; ++r)
      for (std::size_t c = 0; c < t.cols; ++c)
        band.at(static_cast<std::size_t>(top) + r, p.x + c) =
            std::clamp(128.0 + p.strength * (t.at(r, c) - 128.0) + rest * (any(rng) - 128.0), 0.0, 255.0);
  }
  // Glare is painted last and over the full height, so it would cover a glyph in its columns. The
  // default range is empty and paints nothing.
  for (std::size_t r = 0; r < band.rows; ++r)
    for (std::size_t c = glare_from; c < glare_to; ++c) band.at(r, c) = 250.0;
  return band;
}

TEST(CheckRun, RefusesARunThatCannotBeTheWholeClock) {
  // Glyphs 12 wide: digits of a pair 2 apart, the colon's gap 8.
  const DigitTemplates glyphs = noise_digits(6);
  struct Case {
    const char* name;
    std::vector<Placed> placed;
    std::size_t glare_from, glare_to;
    const char* digits;
    ClockRefusal want;
  };
  // A gap is the column difference less the glyph width of 12: 140 to 160 leaves 8, the colon's,
  // and 160 to 174 leaves 2, a pair's. At 140 to 166 it is 14, wide enough for a digit. The glare
  // ranges lie where a lost digit would stand: before a 4 at 140 that digit would cover columns
  // 126 to 137, inside 120 to 138.
  static const Case cases[] = {
      {"m:ss", {{'4', 140}, {'2', 160}, {'1', 174}}, 0, 0, "421", ClockRefusal::none},
      {"mm:ss", {{'1', 126}, {'4', 140}, {'2', 160}, {'1', 174}}, 0, 0, "1421", ClockRefusal::none},
      {"two digits in a calm band", {{'2', 160}, {'1', 174}}, 0, 0, "21", ClockRefusal::none},
      {"the colon's gap after the first of four",
       {{'1', 126}, {'4', 146}, {'2', 160}, {'1', 174}},
       0,
       0,
       "1421",
       ClockRefusal::uneven_spacing},
      {"the last two digits a colon apart",
       {{'2', 160}, {'1', 180}},
       0,
       0,
       "21",
       ClockRefusal::uneven_spacing},
      {"a gap that could hold a digit",
       {{'4', 140}, {'2', 166}, {'1', 180}},
       0,
       0,
       "421",
       ClockRefusal::uneven_spacing},
      {"a faint minutes digit before m:ss",
       {{'1', 126, 0.6}, {'4', 140}, {'2', 160}, {'1', 174}},
       0,
       0,
       "421",
       ClockRefusal::partial_run},
      {"a faint seconds pair after two digits",
       {{'1', 126}, {'4', 140}, {'2', 160, 0.6}, {'1', 174, 0.6}},
       0,
       0,
       "14",
       ClockRefusal::partial_run},
      {"glare where the minutes of two digits would stand",
       {{'2', 160}, {'1', 174}},
       136,
       158,
       "21",
       ClockRefusal::washed_out},
      {"glare after two digits", {{'1', 126}, {'4', 140}}, 152, 166, "14", ClockRefusal::washed_out},
      {"glare brighter than the strokes before m:ss",
       {{'4', 140}, {'2', 160}, {'1', 174}},
       120,
       138,
       "421",
       ClockRefusal::washed_out},
  };
  for (const Case& c : cases) {
    const Matrix band = band_with(glyphs, c.placed, c.glare_from, c.glare_to);
    // The scan is kept whole because check_run needs its best scores per column, where a faint
    // digit still shows. The assembly sees only candidates that reached the threshold.
    const BandScan scan = scan_band(band, glyphs, 1.0);
    const BandRead read = assemble(scan.candidates);
    // The verdict means something only for the intended run. If a faint digit had passed the
    // threshold, or a strong one had failed, the case would be testing another situation, so the
    // test stops here.
    ASSERT_EQ(read.digits, c.digits) << c.name;
    EXPECT_EQ(check_run(band, glyphs, 1.0, scan, read), c.want)
        << c.name << ": " << refusal_text(check_run(band, glyphs, 1.0, scan, read));
  }
}

TEST(CheckRun, AColonFileAsWideAsADigitGivesTheColonThatRoomAndNoMore) {
  // A monospaced clock gives its colon a digit's cell; its colon file, as wide, tells the reader so. A
  // digit lost beside that colon still widens the gap past the room.
  const DigitTemplates glyphs = noise_digits(6);  // 12 wide
  struct Case {
    const char* name;
    std::vector<Placed> placed;
    std::size_t colon_width;
    ClockRefusal want;
  };
  // With glyphs 12 wide, 140 to 166 leaves a gap of 14, which a 14-wide colon file allows and a
  // 7-wide one does not. Moving the first digit to 126 makes the gap 28, beyond both the file's
  // width and the cap of one and a half digits, 18.
  const Case cases[] = {
      {"a digit's gap without a colon file",
       {{'4', 140}, {'2', 166}, {'1', 180}},
       0,
       ClockRefusal::uneven_spacing},
      {"a narrow colon file changes nothing",
       {{'4', 140}, {'2', 166}, {'1', 180}},
       7,
       ClockRefusal::uneven_spacing},
      {"the colon's cell", {{'4', 140}, {'2', 166}, {'1', 180}}, 14, ClockRefusal::none},
      {"a digit lost beside the colon's cell",
       {{'4', 126}, {'2', 166}, {'1', 180}},
       14,
       ClockRefusal::uneven_spacing},
  };
  for (const Case& c : cases) {
    const Matrix band = band_with(glyphs, c.placed);
    const BandScan scan = scan_band(band, glyphs, 1.0);
    const BandRead read = assemble(scan.candidates);
    ASSERT_EQ(read.digits, "421") << c.name;
    EXPECT_EQ(check_run(band, glyphs, 1.0, scan, read, c.colon_width), c.want) << c.name;
  }
}

// Draws the clock region when it is captured, at whatever size the caller asks for, so the
// reader's own choice of box and scale decides what it sees.
class FakeGame final : public Screen {
 public:
  FakeGame(const DigitTemplates& glyphs, int gh) : glyphs_(glyphs) { resize(gh); }
  void resize(int gh) {
    window_ = GameWindow{nullptr, 0, 0, gh * 16 / 9, gh};
    scale_ = gh / clock_reader::REF_H;
    // Only the reference height can use the glyphs as they are. After a resize to another height
    // the scaled set is empty, and set_scaled() must fill it before digits are captured, or
    // drawing would index an empty vector.
    scaled_ = scale_ == 1.0 ? glyphs_ : DigitTemplates{};
  }
  void set_scaled(DigitTemplates t) { scaled_ = std::move(t); }
  // No value draws background noise alone, as on a screen without a clock; 0 still draws "000".
  void show(std::optional<int> seconds) { show_run(seconds ? clock_digits(*seconds) : "", 120); }
  // Digits drawn as the clock draws them (the colon's room before the last two), from column x0.
  void show_run(std::string digits, int x0) {
    digits_ = std::move(digits);
    x0_ = x0;
  }
  std::optional<GameWindow> find_game_window() const override { return window_; }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    ++captures;
    last = PixelBox{left, top, right, bottom};
    return clock_region(digits_, scaled_, right - left, bottom - top, scale_, x0_);
  }
  mutable int captures = 0;
  mutable PixelBox last;

 private:
  // The reference glyphs are kept beside the scaled ones so that a return to the reference height
  // can restore them.
  DigitTemplates glyphs_, scaled_;
  std::optional<GameWindow> window_;
  double scale_ = 1.0;
  std::string digits_;
  int x0_ = 120;
};

// The keys match the reader's default folder name, "glyphs", so readers built without a folder
// argument find these files.
MemoryAssetFolder glyph_folder(const DigitTemplates& glyphs) {
  MemoryAssetFolder folder;
  for (const DigitTemplate& t : glyphs)
    folder.add(std::string("glyphs/") + t.digit + ".png", encode_png(to_grey_image(t.image)));
  return folder;
}

// A read counts when it fits the earlier one after the elapsed time is subtracted, within 1.5 s,
// and two agreeing reads are needed. After 299 at second 1, a read of 102 at second 2 is far from
// the expected 298, so history restarts with 102 alone; 297 then disagrees with 102, and 296 is
// the first confirmed again.
TEST(ClockReader, CorroboratesAgainstTheWallClock) {
  const DigitTemplates glyphs = noise_digits(2);
  const MemoryAssetFolder assets = glyph_folder(glyphs);
  struct Step {
    double now;
    std::optional<int> shown;
    std::optional<int> want;
    // Size of the history after the poll: 0 when no clock was found, 1 after a disagreement, and
    // never above CLOCK_HISTORY, which is why a fifth agreeing read still leaves 4.
    std::size_t history;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  static const Case cases[] = {
      {"a misread costs two polls",
       {{0, 300, std::nullopt, 1},
        {1, 299, 299, 2},
        {2, 102, std::nullopt, 1},
        {3, 297, std::nullopt, 1},
        {4, 296, 296, 2}}},
      {"first read after nothing, then one second less",
       {{0, std::nullopt, std::nullopt, 0},
        {1, 200, std::nullopt, 1},
        {2, 199, 199, 2},
        {3, 198, 198, 3},
        {4, 197, 197, 4},
        {5, 196, 196, 4}}},
      {"a standing clock agrees within 1.5 s",
       {{0, 60, std::nullopt, 1}, {1, 60, 60, 2}, {3, 60, std::nullopt, 1}}},
      {"the end reads 0", {{0, 1, std::nullopt, 1}, {1, 0, 0, 2}}},
      {"no clock clears the history",
       {{0, 90, std::nullopt, 1},
        {1, 89, 89, 2},
        {2, std::nullopt, std::nullopt, 0},
        {3, 87, std::nullopt, 1}}},
  };
  for (const Case& c : cases) {
    FakeGame game(glyphs, 1440);
    // The reader keeps references to the folder and the screen, so both are declared before it and
    // outlive it.
    ClockReader reader(assets, game);
    // A reader handed the region a frame captured anyway corroborates the same way.
    ClockReader handed(assets, game);
    for (const Step& s : c.steps) {
      game.show(s.shown);
      EXPECT_EQ(reader.poll(s.now), s.want) << c.name << " at " << s.now;
      EXPECT_EQ(reader.history().size(), s.history) << c.name << " at " << s.now;
      // The clock's box in a 2560 x 1440 game, with ROI_FRAC's products truncated: 0.8449 * 2560 =
      // 2162.9 gives 2162.
      const RgbaImage region = game.capture_rect(2162, 1143, 2418, 1208);
      EXPECT_EQ(handed.poll_region(region, 1440, s.now), s.want) << c.name << " at " << s.now;
      EXPECT_EQ(handed.history().size(), s.history) << c.name << " at " << s.now;
    }
    EXPECT_EQ(game.last, (PixelBox{2162, 1143, 2418, 1208})) << c.name;
  }
}

TEST(ClockReader, RemembersWhereTheConfirmedRunSatAndHowManyDigitsItHad) {
  // "10:29" is drawn 1@120 0@134 2@154 9@168; the same clock without its "1" starts at 134.
  const DigitTemplates glyphs = noise_digits(7);
  const MemoryAssetFolder assets = glyph_folder(glyphs);
  struct Step {
    double now;
    const char* digits;
    int x0;
    std::optional<int> want;
    // Tells apart two ways of getting nothing: none with no value means a legal clock was read but
    // is not yet corroborated, while any other reason means the read itself was turned down.
    ClockRefusal refusal;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Drawing "959" from 134 keeps its digits at 134, 154 and 168, where the last three of "1000"
  // from 120 stood, so only the leading digit goes. After a refused read the next good one gives
  // nothing either: "1025" starts the count afresh and "1024" confirms it. "1021" from 150 sits 30
  // columns too far right.
  static const Case cases[] = {
      {"a lost digit repeats, yet is never confirmed",
       {{0, "1029", 120, std::nullopt, ClockRefusal::none},
        {1, "1028", 120, 628, ClockRefusal::none},
        {2, "027", 134, std::nullopt, ClockRefusal::fewer_digits},
        {3, "026", 134, std::nullopt, ClockRefusal::fewer_digits},
        {4, "1025", 120, std::nullopt, ClockRefusal::none},
        {5, "1024", 120, 624, ClockRefusal::none}}},
      {"past 10:00 the clock has a digit fewer",
       {{0, "1001", 120, std::nullopt, ClockRefusal::none},
        {1, "1000", 120, 600, ClockRefusal::none},
        {2, "959", 134, 599, ClockRefusal::none}}},
      {"a run away from the clock's place",
       {{0, "1023", 120, std::nullopt, ClockRefusal::none},
        {1, "1022", 120, 622, ClockRefusal::none},
        {2, "1021", 150, std::nullopt, ClockRefusal::off_place},
        {3, "1020", 120, std::nullopt, ClockRefusal::none},
        {4, "1019", 120, 619, ClockRefusal::none}}},
      {"a new match's longer clock is read anywhere",
       {{0, "501", 134, std::nullopt, ClockRefusal::none},
        {1, "500", 134, 300, ClockRefusal::none},
        {2, "1500", 100, std::nullopt, ClockRefusal::none},
        {3, "1459", 100, 899, ClockRefusal::none}}},
  };
  for (const Case& c : cases) {
    FakeGame game(glyphs, 1440);
    ClockReader reader(assets, game);
    for (const Step& s : c.steps) {
      game.show_run(s.digits, s.x0);
      EXPECT_EQ(reader.poll(s.now), s.want) << c.name << " at " << s.now;
      EXPECT_EQ(reader.last_refusal(), s.refusal)
          << c.name << " at " << s.now << ": " << refusal_text(reader.last_refusal());
    }
  }
}

// One reader serves both heights, so templates cached for 1440 must be replaced once the window is
// 1080 high.
TEST(ClockReader, RescalesTemplatesWhenTheGameHeightChanges) {
  const DigitTemplates glyphs = noise_digits(3);
  const MemoryAssetFolder assets = glyph_folder(glyphs);
  FakeGame game(glyphs, 1440);
  ClockReader reader(assets, game);
  game.show(745);
  // read_once needs no earlier read to agree, so a single capture already gives the value.
  EXPECT_EQ(reader.read_once().value, 745);
  game.resize(1080);
  // Must follow resize(), which empties the scaled set. Drawing with the loader's own output at
  // 1080 / 1440 = 0.75 makes the reader's rescaled templates match the picture, hence a score of
  // 1.
  game.set_scaled(load_digit_templates(0.75, assets));
  const ClockRead at1080 = reader.read_once();
  EXPECT_EQ(at1080.value, 745);
  EXPECT_NEAR(at1080.score, 1.0, 1e-9);
  // Fractions are truncated at this size too: 0.7944 * 1080 = 857.95 gives 857, and 0.8394 * 1080
  // = 906.55 gives 906.
  EXPECT_EQ(game.last, (PixelBox{1622, 857, 1814, 906}));
  EXPECT_EQ(load_digit_templates(0.75, assets)[0].image.cols, 9u);
}

TEST(ClockReader, FailsWithoutDigitsAndReadsNothingWithoutAWindow) {
  const MemoryAssetFolder empty;
  FakeGame game(noise_digits(4), 1440);
  game.show(100);
  ClockReader reader(empty, game);
  // The second round shows that the failure repeats: a failed load must not leave an empty
  // template set cached that later polls would take as ready.
  for (int i = 0; i < 2; ++i) {
    try {
      (void)reader.poll(1.0);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no digit templates in glyphs");
    }
  }
  MemoryAssetFolder broken;
  // The name is that of a digit file but the content does not decode, which must raise an error
  // instead of leaving the digit 3 out.
  broken.add("glyphs/3.png", "not a png");
  EXPECT_THROW(load_digit_templates(1.0, broken), std::runtime_error);

  class NoGame final : public Screen {
   public:
    std::optional<GameWindow> find_game_window() const override { return std::nullopt; }
    RgbaImage capture_rect(int, int, int, int) const override { throw CaptureError("unused"); }
  } none;
  // The folder is empty here as well, yet no error is expected: without a window the read ends
  // before missing templates matter.
  ClockReader idle(empty, none);
  const ClockRead r = idle.read_once();
  EXPECT_FALSE(r.value.has_value());
  EXPECT_EQ(r.score, 0.0);

  class Failing final : public Screen {
   public:
    std::optional<GameWindow> find_game_window() const override {
      return GameWindow{nullptr, 0, 0, 2560, 1440};
    }
    RgbaImage capture_rect(int, int, int, int) const override { throw CaptureError("no capture"); }
  } failing;
  // The glyphs are valid this time, so the capture is the only thing that fails. Unlike missing
  // templates, a capture error does not leave poll(): it gives no value and an empty history.
  const MemoryAssetFolder assets = glyph_folder(noise_digits(5));
  ClockReader blind(assets, failing);
  EXPECT_EQ(blind.poll(0.0), std::nullopt);
  EXPECT_TRUE(blind.history().empty());
}

}  // namespace
}  // namespace quorvel
