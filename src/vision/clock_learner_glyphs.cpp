#include <algorithm>
#include <cmath>
#include <map>

#include "image/resample.h"
#include "vision/clock_learner_stages.h"
#include "vision/clock_reader.h"
#include "vision/game_window.h"

// The glyphs, in the glyph files' form, from the covers of each digit's seconds.

namespace quorvel::clock_learner {
namespace {

// A glyph in the glyph files' form: columns [x0, x1] and rows [y0, y1] of a cover plane, brought to the
// reference height. A faint cover, or one away from any clear mark, is the scene's chance: the surround
// stays even.
constexpr double FAINT_COVER = 0.12, MARK_COVER = 0.35;
GreyImage glyph_of(const Plane& cover, const BandShape& band, int x0, int x1, int y0, int y1,
                   double to_reference) {
  Mask marks(cover.size());
  for (std::size_t i = 0; i < cover.size(); ++i) marks[i] = cover[i] >= MARK_COVER;
  const Mask near = grown(marks, band, 1);
  GreyImage glyph(x1 - x0 + 1, y1 - y0 + 1, 128);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double c = cover[band.at(x, y)];
      if (near[band.at(x, y)] && c >= FAINT_COVER)
        glyph.at(x - x0, y - y0) = static_cast<std::uint8_t>(std::lround(128.0 + 112.0 * c));
    }
  if (to_reference != 1.0) {
    glyph = resize(glyph, scaled_size(glyph.width, to_reference), scaled_size(glyph.height, to_reference),
                   Filter::lanczos);
    for (std::uint8_t& v : glyph.pixels) v = std::max<std::uint8_t>(v, 128);
  }
  return glyph;
}

// The clock's colon: left of the tens digit's cell (the last digit's cell `tw` columns wide starts at
// `left`), the nearest run of columns that hold strokes in every second, narrower than half a digit, whose
// strokes are two short marks one above the other (a digit's stroke held over the tens digit's change
// is a long bar, or one mark). `height` is the digits' height. Nothing when no such run stands there.
std::optional<GreyImage> colon_of(const std::vector<Second>& kept, const Plane& cover, const BandShape& band,
                                  int left, int tw, int height, double to_reference) {
  auto inked = [&](const Second& s, int x) {
    for (int y = 0; y < band.h; ++y)
      if (s.strokes[band.at(x, y)]) return true;
    return false;
  };
  auto steady = [&](int x) {
    return std::all_of(kept.begin(), kept.end(), [&](const Second& s) { return inked(s, x); });
  };
  for (int x = left - tw - 1; x >= std::max(0, left - 3 * tw); --x) {
    if (!steady(x)) continue;
    const int c1 = x;
    while (x - 1 >= 0 && steady(x - 1)) --x;
    const int c0 = x;
    if (2 * (c1 - c0 + 1) > tw) continue;
    std::vector<std::pair<int, int>> marks;  // row runs of strokes
    for (int y = 0; y < band.h; ++y) {
      bool on = false;
      for (int cx = c0; cx <= c1 && !on; ++cx) on = cover[band.at(cx, y)] >= STROKE_COVER;
      if (!on) continue;
      if (!marks.empty() && marks.back().second == y - 1)
        marks.back().second = y;
      else
        marks.emplace_back(y, y);
    }
    if (marks.size() != 2) continue;
    if (std::any_of(marks.begin(), marks.end(),
                    [&](const auto& m) { return 5 * (m.second - m.first + 1) > 2 * height; }))
      continue;
    // The marks' soft edges, one pixel round.
    return glyph_of(cover, band, std::max(0, c0 - 1), std::min(band.w - 1, c1 + 1),
                    std::max(0, marks.front().first - 1), std::min(band.h - 1, marks.back().second + 1),
                    to_reference);
  }
  return std::nullopt;
}

}  // namespace

Outcome<GlyphBox> glyph_box(const std::vector<Second>& kept, const Cell& cell, const Captures& captures) {
  const BandShape& band = captures.band;
  const int left = cell.left, right = cell.right;
  // The cell's rows: those the digits' strokes cover, over all seconds. A speck the scene left in the
  // strokes of one short second is no row of the digits: a row counts once it holds a tenth as many
  // stroke pixels as the fullest, and strokes in a third of the seconds (every digit reaches from the
  // top row of the digits to the bottom one; at a few captures a second the scene's chance leaves
  // strokes in a second or two). The reader looks for a glyph's top at a row predicted from its column:
  // the glyph starts at that row where it was learned, unless its strokes stand higher.
  std::vector<int> row_strokes(static_cast<std::size_t>(band.h), 0), row_seconds(row_strokes.size(), 0);
  for (const Second& s : kept)
    for (int y = 0; y < band.h; ++y) {
      int n = 0;
      for (int x = left; x <= right; ++x) n += s.strokes[band.at(x, y)];
      row_strokes[static_cast<std::size_t>(y)] += n;
      row_seconds[static_cast<std::size_t>(y)] += n > 0;
    }
  const int fullest = *std::max_element(row_strokes.begin(), row_strokes.end());
  int top = band.h, bottom = -1;
  for (int y = 0; y < band.h; ++y)
    if (fullest > 0 && 10 * row_strokes[static_cast<std::size_t>(y)] >= fullest &&
        3 * static_cast<std::size_t>(row_seconds[static_cast<std::size_t>(y)]) >= kept.size())
      top = std::min(top, y), bottom = std::max(bottom, y);
  const int tw = right - left + 1;
  const long long predicted =
      round_half_even(clock_reader::TILT_A * captures.scale + clock_reader::TILT_B * (left + tw / 2.0));
  const int y0 = std::clamp(static_cast<int>(std::min<long long>(predicted, top)), 0, band.h - 1);
  const int y1 = bottom;
  if (y1 - y0 + 1 < 4) return Refused{"the digits do not fit the clock's band"};
  return GlyphBox{left, right, y0, y1};
}

LearnedGlyphs glyphs_of(const std::vector<Second>& kept, const CoverModel& covers, const GlyphBox& box,
                        long long key_of_nine, const Captures& captures) {
  const BandShape& band = captures.band;
  // Each digit's seconds, gathered.
  std::map<int, std::vector<Run>> by_digit;
  for (const Second& s : kept) by_digit[label_of(s.key, key_of_nine)].push_back(s.run);
  LearnedGlyphs glyphs;
  const double to_reference = captures.to_reference();
  for (const auto& [digit, runs] : by_digit) {
    glyphs.digits[static_cast<std::size_t>(digit)] =
        glyph_of(covers.cover(runs), band, box.x0, box.x1, box.y0, box.y1, to_reference);
  }
  std::vector<Run> all;
  for (const Second& s : kept) all.push_back(s.run);
  const int tw = box.x1 - box.x0 + 1;
  glyphs.colon = colon_of(kept, covers.cover(all), band, box.x0, tw, box.y1 - box.y0 + 1, to_reference);
  return glyphs;
}

LearnedGlyphs pooled_glyphs(const LearnedGlyphs& glyphs, const std::vector<Second>& kept,
                            const CoverModel& covers, const GlyphBox& box, const Places& places,
                            const Captures& captures) {
  const BandShape& band = captures.band;
  const BandShape cell{box.x1 - box.x0 + 1, box.y1 - box.y0 + 1};
  // Each digit's covers at every place that showed it, brought onto the last digit's cell and weighed by
  // their captures.
  std::array<Plane, 10> sum;
  std::array<double, 10> weight{};
  for (std::size_t k = 0; k < places.offset.size(); ++k) {
    if (!places.offset[k]) continue;
    const auto [dx, dy] = *places.offset[k];
    if (box.x0 + dx < 0 || box.x1 + dx >= band.w || box.y0 + dy < 0 || box.y1 + dy >= band.h) continue;
    std::map<int, std::vector<Run>> by_digit;
    for (const Second& s : kept) {
      const std::optional<int> d = digit_at(places.start - s.key, k);
      if (d) by_digit[*d].push_back(s.run);
    }
    for (const auto& [digit, runs] : by_digit) {
      const auto d = static_cast<std::size_t>(digit);
      if (!glyphs.digits[d]) continue;
      const Plane cover = covers.cover(runs);
      double n = 0;
      for (const Run& r : runs) n += static_cast<double>(r.size());
      if (sum[d].empty())
        sum[d].assign(static_cast<std::size_t>(cell.w) * static_cast<std::size_t>(cell.h), 0.0);
      for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x)
          sum[d][cell.at(x, y)] += n * cover[band.at(box.x0 + dx + x, box.y0 + dy + y)];
      weight[d] += n;
    }
  }
  LearnedGlyphs pooled = glyphs;
  const double to_reference = captures.to_reference();
  for (std::size_t d = 0; d < sum.size(); ++d) {
    if (sum[d].empty()) continue;
    for (double& c : sum[d]) c /= weight[d];
    pooled.digits[d] = glyph_of(sum[d], cell, 0, cell.w - 1, 0, cell.h - 1, to_reference);
  }
  return pooled;
}

}  // namespace quorvel::clock_learner
