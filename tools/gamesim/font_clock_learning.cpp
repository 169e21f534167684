/*
 * Produces runs of synthetic clock captures, feeds them to the clock learner and tallies how the
 * clock reader does on others. A DigitSet joins a function that builds a Face for a scale with an
 * ink and a place; learn and held_back both turn it into captures by painting a scene, drawing the
 * clock and adding grain, in that order. read_held_back then takes the captures of held_back with
 * a glyph folder, which own_glyphs or learned_glyphs can supply. Seeds are computed from the
 * arguments, so the same case gives the same captures.
 */
#include "gamesim/font_clock_learning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gamesim/gamesim.h"
#include "image/png.h"
#include "vision/clock_reader.h"
#include "vision/game_window.h"
#include "vision/screen.h"

namespace quorvel::fontclock {
namespace {

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/";

// Lengths are in pixels at the reference height. Plain pointers for the strings let the table be
// constexpr; truetype_sets turns its rows into DigitSets.
struct TrueTypeSet {
  const char* name;
  const char* file;
  double digit_height;  // at the reference height
  double spacing;
  Ink ink;
  Placement place;
};
// Sizes, spacings, inks and places none of the simulator's: the clock may stand a little above or below
// the row the reader predicts, anywhere along the region.
constexpr TrueTypeSet TRUETYPE_SETS[] = {
    {"DejaVu Sans Mono Bold",
     "dejavu/DejaVuSansMono-Bold.ttf",
     24,
     0.0,
     {{232, 240, 255, 255}, 0.9},
     {181, 1.4}},
    {"Liberation Sans",
     "liberation2/LiberationSans-Regular.ttf",
     27,
     0.5,
     {{245, 238, 200, 255}, 0.85},
     {215, -1.2}},
    {"FreeSerif Bold", "freefont/FreeSerifBold.ttf", 22, 2.5, {{225, 255, 235, 255}, 0.95}, {190, 0.6}},
    {"Noto Sans Mono", "noto/NotoSansMono-Regular.ttf", 26, -0.5, {{255, 255, 255, 255}, 0.8}, {222, -0.9}},
    {"DejaVu Sans Condensed Bold",
     "dejavu/DejaVuSansCondensed-Bold.ttf",
     25,
     1.2,
     {{236, 244, 255, 255}, 1.0},
     {174, 2.0}},
};

// The returned function holds its own copy of the glyphs, so the set may outlive the argument.
// Spacing is given at the reference height and scaled along with the images.
DigitSet image_set(std::string name, const sim::Glyphs& glyphs, double spacing, Ink ink, Placement place) {
  return {std::move(name),
          [glyphs, spacing](double scale) {
            return face_of_images(glyphs.digits, glyphs.colon, scale, spacing * scale);
          },
          ink, place};
}

// The clock's value at each true time: it turns 0.55 s into every second, some turns drawn late.
int clock_at(const LearningCase& c, double t) {
  // Delays in seconds, picked by turn number and repeating every 13 turns. Turn 1 takes entry 1,
  // so it comes at 0.75 s instead of 0.55 s.
  static constexpr double LATE[] = {0.0, 0.2, 0.0, 0.1, 0.0, 0.0, 0.2, 0.05, 0.0, 0.15, 0.0, 0.0, 0.2};
  // A jump takes precedence over a stop: with `jump` set the clock counts on and `stops_at` marks
  // the moment of the jump.
  const bool stopped = c.jump == 0 && t >= c.stops_at;
  const double until = stopped ? c.stops_at : t;
  int turned = 0;
  // Captures end before 0.37 + seconds, so two turns beyond the whole seconds are enough to cover
  // the run.
  for (int k = 1; k <= static_cast<int>(c.seconds) + 2; ++k) {
    const double late =
        c.turns == Turns::late_and_early ? LATE[static_cast<std::size_t>(k) % std::size(LATE)] : 0.0;
    // Adds one for each turn already reached. On time at t = 1.57, the turns at 0.55 and 1.55 are
    // past, so a start of 194 shows 192.
    turned += until >= k - 1 + 0.55 + late;
  }
  return c.start - turned + (c.jump != 0 && t >= c.stops_at ? c.jump : 0);
}

// A black, opaque region cut from a 16:9 game area: height 1440 gives width 2560. ink_outside_band
// needs the black, while the other callers paint over it.
RgbaImage region_of(int game_height) {
  const int gw = game_height * 16 / 9;
  const PixelBox box = capture_box(GameArea{0, 0, gw, game_height}, clock_reader::ROI_FRAC);
  return RgbaImage(box.width(), box.height(), Rgba{0, 0, 0, 255});
}

// draw_clock takes places in the region's own pixels: a `right` of 181 becomes 135.75 at scale
// 0.75.
Placement scaled(const Placement& p, double scale) {
  return {p.right * scale, p.drop};
}

}  // namespace

std::vector<DigitSet> truetype_sets() {
  std::vector<DigitSet> sets;
  for (const TrueTypeSet& t : TRUETYPE_SETS) {
    auto font = TrueTypeFont::load(std::string(FONT_DIR) + t.file);
    if (!font) continue;
    // The font is copied into the function, so each set owns the bytes it rasterises from after
    // the loop's `font` is gone.
    sets.push_back({t.name,
                    [font = *font, h = t.digit_height, sp = t.spacing](double scale) {
                      return font.face(h * scale, sp * scale);
                    },
                    t.ink, t.place});
  }
  return sets;
}

std::vector<DigitSet> digit_sets(const AssetFolder* shipped) {
  std::vector<DigitSet> sets = truetype_sets();
  sets.push_back(
      image_set("sim dot matrix", sim::dot_matrix_glyphs(), 2.0, {{228, 238, 255, 255}, 0.92}, {215, -1.0}));
  sets.push_back(image_set("sim thin segments", sim::segment_glyphs(19, 29, 2.2), 3.0,
                           {{215, 205, 120, 255}, 1.0}, {180, 0.9}));
  sets.push_back(image_set("sim bold segments", sim::segment_glyphs(22, 28, 4.0), 1.0,
                           {{150, 235, 160, 255}, 0.9}, {194, 0.4}));
  // The folder is read during this call and the loaded glyphs are copied into the set, so the sets
  // don't hold on to the pointer.
  if (shipped)
    sets.push_back(image_set("shipped glyphs", sim::load_glyphs(*shipped), 1.5, {{240, 240, 240, 255}, 0.88},
                             {200, -0.3}));
  return sets;
}

const char* scenes_name(Scenes s) {
  switch (s) {
    case Scenes::every_capture:
      return "new scene every capture";
    case Scenes::every_few_seconds:
      return "new scene every 3 s";
    case Scenes::mostly_still:
      return "mostly still scene";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets a compiler
  // warn when a new one isn't handled.
  return "?";
}

const char* turns_name(Turns t) {
  return t == Turns::on_time ? "turns on time" : "turns late, stamps early";
}

// Draws in opaque white on black, so a pixel's red over 255 is its coverage. The set's own ink
// would make the result depend on colour and opacity.
double ink_outside_band(const DigitSet& set, int game_height, int seconds) {
  RgbaImage region = region_of(game_height);
  draw_clock(region, game_height, set.face(game_height / clock_reader::REF_H), seconds,
             {{255, 255, 255, 255}, 1.0}, scaled(set.place, game_height / clock_reader::REF_H));
  const auto [first, last] = band_rows(region.height);
  double most = 0;
  // `last` still belongs to the band, so checking starts at the row after it.
  for (int y = 0; y < region.height; ++y)
    if (y < first || y > last)
      for (int x = 0; x < region.width; ++x) most = std::max(most, region.at(x, y).r / 255.0);
  return most;
}

ClockLearning learn(const DigitSet& set, const LearningCase& c) {
  const double scale = c.game_height / clock_reader::REF_H;
  // Built once, as size and place stay fixed during a run; only the scene, the clock's value and
  // the grain change.
  const Face face = set.face(scale);
  const Placement place = scaled(set.place, scale);
  ClockLearner learner;
  const int captures = static_cast<int>(std::lround(c.seconds * c.rate));
  for (int i = 0; i < captures; ++i) {
    // The offset puts captures on both sides of a turn: at 5 a second they fall at 0.37, 0.57 and
    // 0.77 s, around the turn at 0.55 s.
    const double t = 0.37 + i / c.rate;
    // A frame that captured late carries an early time: every third capture here, by 0.08 s.
    const double stamp = c.turns == Turns::late_and_early && i % 3 == 1 ? t - 0.08 : t;
    RgbaImage region = region_of(c.game_height);
    // Depends on height and rate alone, so cases that differ in start, turns or digit set get the
    // same scenes. The default case gives 10,735.
    const auto base = static_cast<std::uint32_t>(c.game_height * 7 + static_cast<int>(c.rate) * 131);
    switch (c.scenes) {
      case Scenes::every_capture:
        paint_scene(region, base + static_cast<std::uint32_t>(i), scale);
        break;
      case Scenes::every_few_seconds:
        // The cast drops the fraction, so the seed steps at t = 3, 6 and so on; the first scene
        // lasts slightly less, as t starts at 0.37.
        paint_scene(region, base + static_cast<std::uint32_t>(t / 3.0), scale);
        break;
      case Scenes::mostly_still:
        // One seed throughout, panned by 1.5 reference pixels a second: about 24 over 16 s.
        paint_scene(region, base, scale, 1.5 * scale * t, 0.0);
        break;
    }
    draw_clock(region, c.game_height, face, clock_at(c, t), set.ink, place);
    // A new seed for each capture, so that even a still scene doesn't repeat its pixels exactly.
    add_grain(region, 2.0, base * 13 + static_cast<std::uint32_t>(i));
    learner.add(region, c.game_height, stamp);
  }
  return learner.finish();
}

std::vector<HeldBack> held_back(const DigitSet& set, int game_height) {
  const double scale = game_height / clock_reader::REF_H;
  const Face face = set.face(scale);
  const Placement place = scaled(set.place, scale);
  std::vector<HeldBack> out;
  // Far above the seeds learn makes at usual heights and rates, which keeps these scenes apart
  // from the learned ones. It rises before each use, giving 900,001 to 900,048.
  std::uint32_t seed = 900'000;
  // Runs of twelve: 9:58 to 9:47, 14:31 to 14:20, 1:07 to 0:56 across a minute, and 0:12 to 0:01.
  // All stay above zero.
  for (const int start : {598, 871, 67, 12}) {
    for (int k = 0; k < 12; ++k) {
      RgbaImage region = region_of(game_height);
      paint_scene(region, ++seed, scale);
      draw_clock(region, game_height, face, start - k, set.ink, place);
      add_grain(region, 2.0, seed);
      out.push_back({start - k, std::move(region)});
    }
  }
  return out;
}

ReadTally read_held_back(const std::vector<HeldBack>& captures, int game_height, const AssetFolder& glyphs,
                         std::vector<std::string>* wrong_reads) {
  // An empty picture, there because the reader is constructed with a screen; the captures go
  // straight to read_region.
  ImageScreen screen(RgbaImage{}, std::nullopt);
  ClockReader reader(glyphs, screen);
  ReadTally tally;
  // The poll's history: the held-back captures come in runs counting down one a second.
  std::vector<int> history;
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const HeldBack& h = captures[k];
    const ClockRead read = reader.read_region(h.capture, game_height);
    (!read.value ? tally.none : *read.value == h.truth ? tally.right : tally.wrong)++;
    // A truth that isn't one below the previous one starts a new run (587 to 871), and reads from
    // the old run must not support the new one.
    if (k > 0 && captures[k - 1].truth != h.truth + 1) history.clear();
    if (!read.value) {
      // A failed read breaks the sequence, so two more values are needed before anything counts as
      // corroborated.
      history.clear();
    } else {
      history.push_back(*read.value);
      if (history.size() > 4) history.erase(history.begin());
      bool agree = history.size() >= 2;
      // For whole seconds, each value must be 0, 1 or 2 below the one before. 598 then 597 agrees;
      // 598 then 431 is 166 off and doesn't.
      for (std::size_t i = 1; agree && i < history.size(); ++i)
        agree = std::abs(history[i] - (history[i - 1] - 1)) <= 1.5;
      // Keeps just the newest read, so it can begin a fresh sequence if the older ones were the
      // mistaken ones.
      if (!agree && history.size() >= 2) history.erase(history.begin(), history.end() - 1);
      // Counts wrong values that look consistent: truths 598 and 597 read as 538 and 537 add one,
      // at the second read.
      tally.corroborated_wrong += agree && *read.value != h.truth;
    }
    if (wrong_reads && read.value && *read.value != h.truth)
      wrong_reads->push_back(clock_text(h.truth) + " read as " + clock_text(*read.value) + " (" +
                             read.band.digits + ")");
  }
  return tally;
}

MemoryAssetFolder own_glyphs(const DigitSet& set) {
  MemoryAssetFolder folder;
  // Scale 1.0 is the reference height, where glyph_files expects its face.
  for (auto& [path, bytes] : glyph_files(set.face(1.0))) folder.add(path, bytes);
  return folder;
}

// Holds the learned files in memory under their own paths, so that read_held_back takes them just
// like any other glyph folder.
MemoryAssetFolder learned_glyphs(const LearnedGlyphs& glyphs) {
  MemoryAssetFolder folder;
  for (auto& [path, bytes] : glyphs.files()) folder.add(path, bytes);
  return folder;
}

}  // namespace quorvel::fontclock
