#include "vision/clock_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "image/png.h"

namespace quorvel {
namespace {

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
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(0, 255);
  DigitTemplates t;
  for (char d = '0'; d <= '9'; ++d) {
    Matrix m(20, 12);
    for (double& v : m.values) v = value(rng);
    t.push_back({d, m});
  }
  return t;
}

GreyImage to_grey_image(const Matrix& m) {
  GreyImage g(static_cast<int>(m.cols), static_cast<int>(m.rows));
  for (std::size_t i = 0; i < m.values.size(); ++i) g.pixels[i] = static_cast<std::uint8_t>(m.values[i]);
  return g;
}

// A clock region (w x h) showing `digits`, each glyph at the slanted row the reader predicts.
RgbaImage clock_region(const std::string& digits, const DigitTemplates& glyphs, int w, int h, double scale) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(110, 140);
  GreyImage g(w, h);
  for (auto& p : g.pixels) p = static_cast<std::uint8_t>(noise(rng));
  const int band_top = band_rows(h).first;
  auto x = static_cast<std::size_t>(120 * scale);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i + 2 == digits.size()) x += static_cast<std::size_t>(6 * scale);  // the colon's room
    const Matrix& t = glyphs[static_cast<std::size_t>(digits[i] - '0')].image;
    const long long p =
        round_half_even(clock_reader::TILT_A * scale +
                        clock_reader::TILT_B * (static_cast<double>(x) + static_cast<double>(t.cols) / 2.0));
    for (std::size_t r = 0; r < t.rows; ++r)
      for (std::size_t c = 0; c < t.cols; ++c)
        g.at(static_cast<int>(x + c), static_cast<int>(band_top + p + static_cast<long long>(r))) =
            static_cast<std::uint8_t>(t.at(r, c));
    x += t.cols + static_cast<std::size_t>(2 * scale);
  }
  return to_rgba(g);
}

std::string clock_digits(int seconds) {
  return std::to_string(seconds / 60) + (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
}

TEST(DecodeBand, ReadsSlantedDigitsAndTouchingGlyphs) {
  const DigitTemplates glyphs = noise_digits(1);
  for (const std::string digits : {"1421", "959", "000", "1559", "808"}) {
    const RgbaImage region = clock_region(digits, glyphs, 256, 65, 1.0);
    const BandRead r = decode_band(clock_band(region), glyphs, 1.0);
    EXPECT_EQ(r.digits, digits);
    EXPECT_NEAR(r.score, 1.0, 1e-9) << digits;
  }
  // A band where nothing reaches the threshold reads nothing.
  Matrix flat(34, 256, 128.0);
  EXPECT_EQ(decode_band(flat, glyphs, 1.0).digits, "");
  EXPECT_EQ(decode_band(flat, glyphs, 1.0).score, 0.0);
  // A uniform template and one taller than the band take no part.
  DigitTemplates odd = {{'1', Matrix(20, 12, 50.0)}, {'2', Matrix(40, 12, 0.0)}};
  odd[1].image.at(0, 0) = 255;
  EXPECT_TRUE(glyph_candidates(clock_band(clock_region("11", glyphs, 256, 65, 1.0)), odd, 1.0).empty());
}

class FakeGame final : public Screen {
 public:
  FakeGame(const DigitTemplates& glyphs, int gh) : glyphs_(glyphs) { resize(gh); }
  void resize(int gh) {
    window_ = GameWindow{nullptr, 0, 0, gh * 16 / 9, gh};
    scale_ = gh / clock_reader::REF_H;
    scaled_ = scale_ == 1.0 ? glyphs_ : DigitTemplates{};
  }
  void set_scaled(DigitTemplates t) { scaled_ = std::move(t); }
  void show(std::optional<int> seconds) { seconds_ = seconds; }
  std::optional<GameWindow> find_game_window() const override { return window_; }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    ++captures;
    last = PixelBox{left, top, right, bottom};
    const std::string digits = seconds_ ? clock_digits(*seconds_) : "";
    return clock_region(digits, scaled_, right - left, bottom - top, scale_);
  }
  mutable int captures = 0;
  mutable PixelBox last;

 private:
  DigitTemplates glyphs_, scaled_;
  std::optional<GameWindow> window_;
  double scale_ = 1.0;
  std::optional<int> seconds_;
};

MemoryAssetFolder glyph_folder(const DigitTemplates& glyphs) {
  MemoryAssetFolder folder;
  for (const DigitTemplate& t : glyphs)
    folder.add(std::string("glyphs/") + t.digit + ".png", encode_png(to_grey_image(t.image)));
  return folder;
}

TEST(ClockReader, CorroboratesAgainstTheWallClock) {
  const DigitTemplates glyphs = noise_digits(2);
  const MemoryAssetFolder assets = glyph_folder(glyphs);
  struct Step {
    double now;
    std::optional<int> shown;
    std::optional<int> want;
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
    ClockReader reader(assets, game);
    for (const Step& s : c.steps) {
      game.show(s.shown);
      EXPECT_EQ(reader.poll(s.now), s.want) << c.name << " at " << s.now;
      EXPECT_EQ(reader.history().size(), s.history) << c.name << " at " << s.now;
    }
    EXPECT_EQ(game.last, (PixelBox{2162, 1143, 2418, 1208})) << c.name;
  }
}

TEST(ClockReader, RescalesTemplatesWhenTheGameHeightChanges) {
  const DigitTemplates glyphs = noise_digits(3);
  const MemoryAssetFolder assets = glyph_folder(glyphs);
  FakeGame game(glyphs, 1440);
  ClockReader reader(assets, game);
  game.show(745);
  EXPECT_EQ(reader.read_once().value, 745);
  game.resize(1080);
  game.set_scaled(load_digit_templates(0.75, assets));
  const ClockRead at1080 = reader.read_once();
  EXPECT_EQ(at1080.value, 745);
  EXPECT_NEAR(at1080.score, 1.0, 1e-9);
  EXPECT_EQ(game.last, (PixelBox{1622, 857, 1814, 906}));
  EXPECT_EQ(load_digit_templates(0.75, assets)[0].image.cols, 9u);
}

TEST(ClockReader, FailsWithoutDigitsAndReadsNothingWithoutAWindow) {
  const MemoryAssetFolder empty;
  FakeGame game(noise_digits(4), 1440);
  game.show(100);
  ClockReader reader(empty, game);
  for (int i = 0; i < 2; ++i) {
    try {
      (void)reader.poll(1.0);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no digit templates in glyphs");
    }
  }
  MemoryAssetFolder broken;
  broken.add("glyphs/3.png", "not a png");
  EXPECT_THROW(load_digit_templates(1.0, broken), std::runtime_error);

  class NoGame final : public Screen {
   public:
    std::optional<GameWindow> find_game_window() const override { return std::nullopt; }
    RgbaImage capture_rect(int, int, int, int) const override { throw CaptureError("unused"); }
  } none;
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
  const MemoryAssetFolder assets = glyph_folder(noise_digits(5));
  ClockReader blind(assets, failing);
  EXPECT_EQ(blind.poll(0.0), std::nullopt);
  EXPECT_TRUE(blind.history().empty());
}

}  // namespace
}  // namespace quorvel
