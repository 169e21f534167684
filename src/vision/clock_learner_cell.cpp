#include <algorithm>
#include <array>
#include <cmath>

#include "vision/clock_learner_stages.h"

// The last digit's cell, and the turn of the tens digit that labels the seconds.

namespace quorvel::clock_learner {
namespace {

// Pixels of columns [x0, x1] that change at the turn into second `b` (as differing counts them) and hold
// from second b - 2 to b - 1 and from b to b + 1.
int held_changes(const std::vector<Second>& s, std::size_t b, const BandShape& band, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < band.h; ++y)
    for (int x = std::max(0, x0); x <= std::min(band.w - 1, x1); ++x) {
      const std::size_t i = band.at(x, y);
      n += std::abs(s[b - 1].cover[i] - s[b].cover[i]) >= 0.5 &&
           std::abs(s[b - 2].cover[i] - s[b - 1].cover[i]) < 0.5 &&
           std::abs(s[b].cover[i] - s[b + 1].cover[i]) < 0.5;
    }
  return n;
}

}  // namespace

int label_of(long long key, long long key_of_nine) {
  const long long d = (9 - (key - key_of_nine)) % 10;
  return static_cast<int>(d < 0 ? d + 10 : d);
}

Outcome<Cell> digit_cell(const std::vector<Second>& kept, const BandShape& band, double scale) {
  // The last digit's cell: the columns that change at most turns of a second.
  const std::size_t turns = kept.size() - 1;
  std::vector<std::size_t> changed(static_cast<std::size_t>(band.w), 0);
  for (std::size_t b = 1; b < kept.size(); ++b)
    for (int x = 0; x < band.w; ++x)
      if (differing(kept[b - 1].cover, kept[b].cover, band, x, x) > 0) ++changed[static_cast<std::size_t>(x)];
  const auto most = std::max_element(changed.begin(), changed.end());
  auto often = [&](int x) { return 2 * changed[static_cast<std::size_t>(x)] >= turns; };
  int left = static_cast<int>(most - changed.begin()), right = left;
  if (!often(left)) return Refused{"no digit changed every second (a paused clock, or not a clock)"};
  // The run of such columns around the one that changes most, across gaps narrower than a stroke (the
  // space between the dots of a dot-matrix digit); then the cell's outer columns, which change less often
  // but still far more often than the tens digit beside the cell, which changes once in ten seconds.
  const int gap = std::max(2, static_cast<int>(std::lround(2 * scale)));
  for (int x = left - 1, miss = 0; x >= 0 && miss <= gap; --x) miss = often(x) ? (left = x, 0) : miss + 1;
  for (int x = right + 1, miss = 0; x < band.w && miss <= gap; ++x)
    miss = often(x) ? (right = x, 0) : miss + 1;
  auto edge = [&](int x) {
    return x >= 0 && x < band.w &&
           4 * changed[static_cast<std::size_t>(x)] >= std::max<std::size_t>(turns, 12);
  };
  while (edge(left - 1)) --left;
  while (edge(right + 1)) ++right;
  // The strokes' soft edges change the cover of the columns beside the cell by less than half a pixel
  // at a time, but in a whole column by more than a pixel's worth at many turns.
  auto soft_edge = [&](int x) {
    if (x < 0 || x >= band.w) return false;
    std::size_t n = 0;
    for (std::size_t b = 1; b < kept.size(); ++b) {
      double change = 0;
      for (int y = 0; y < band.h; ++y)
        change += std::abs(kept[b].cover[band.at(x, y)] - kept[b - 1].cover[band.at(x, y)]);
      n += change >= 1.0;
    }
    return 3 * n >= turns;
  };
  const int reach = std::max(1, static_cast<int>(std::lround(scale)));
  for (int k = 0; k < reach && soft_edge(left - 1); ++k) --left;
  for (int k = 0; k < reach && soft_edge(right + 1); ++k) ++right;
  if (right - left + 1 > band.w / 3)
    return Refused{"what changes every second is wider than a digit (not a clock)"};
  return Cell{left, right};
}

Outcome<std::vector<long long>> keys_of_nine(const std::vector<Second>& kept, const CoverModel& covers,
                                             const Cell& cell, const Captures& captures) {
  const BandShape& band = captures.band;
  const int left = cell.left, right = cell.right;
  std::vector<double> cell_counts;
  for (const Second& s : kept) cell_counts.push_back(count_in(s.strokes, band, left, right));
  const double cell_strokes = median(cell_counts);
  const int still = std::max(2, static_cast<int>(0.03 * cell_strokes));
  // Left of the cell, the tens digit changes once in ten seconds; its change stands far above the
  // wavering of the strokes' edges at the other turns. A second of few captures over busy scenes may show
  // the scene's chance there too, so a change counts as far as it holds: pixels that change at the turn
  // and hold from the second before it to the one before that and from the second after to the next
  // (the scene's chance seldom holds over two seconds), and that change between the seconds on each side
  // taken together, as many as give each side at least POOLED captures. The turns without that many
  // seconds on a side show no such change.
  constexpr std::size_t POOLED = 6;
  const std::size_t per_side = std::max<std::size_t>(
      2, (POOLED + kept[kept.size() / 2].run.size() - 1) / kept[kept.size() / 2].run.size());
  std::vector<double> left_changes;
  for (std::size_t b = 1; b < kept.size(); ++b) {
    if (b < per_side || b + per_side > kept.size()) {
      left_changes.push_back(0);
      continue;
    }
    std::vector<Run> before, after;
    for (std::size_t k = 0; k < per_side; ++k)
      before.push_back(kept[b - 1 - k].run), after.push_back(kept[b + k].run);
    const int pooled = differing(covers.cover(before), covers.cover(after), band, 0, left - 1);
    left_changes.push_back(std::min(pooled, held_changes(kept, b, band, 0, left - 1)));
  }
  // The seconds pooled beside a change show part of it at the turns next to it: of changes at
  // neighbouring turns only the greatest is one.
  const std::vector<double> all_changes = left_changes;
  for (std::size_t k = 0; k < left_changes.size(); ++k) {
    if ((k > 0 && all_changes[k - 1] > all_changes[k]) ||
        (k + 1 < all_changes.size() && all_changes[k + 1] >= all_changes[k]))
      left_changes[k] = 0;
  }
  const int tens_change =
      std::max({6, static_cast<int>(0.25 * cell_strokes), static_cast<int>(3 * median(left_changes))});
  // The tens digit turns every ten seconds. At a few captures a second a bright scene held over two
  // seconds may pass for a change at another turn too, and may stand higher than the tens digit's own,
  // even at the turn beside it. So every beat of ten seconds with a change is offered: first the beats
  // whose greatest changes stand highest, then those of the changes beside a greater one. The digits
  // learned under the labels a wrong beat gives read the clock out of step across the true turn, or as
  // no legal clock at all, and the check of the learned set refuses them.
  std::array<double, 10> by_phase{}, beside{};
  for (std::size_t b = 1; b < kept.size(); ++b) {
    if (differing(kept[b - 1].cover, kept[b].cover, band, left, right) < still) {
      return Refused{"the clock stood still at " + captures.moment(kept[b].run.first) + " (a paused clock)"};
    }
    if (left_changes[b - 1] >= tens_change)
      by_phase[b % 10] += left_changes[b - 1];
    else if (all_changes[b - 1] >= tens_change)
      beside[b % 10] += all_changes[b - 1];
  }
  std::vector<std::size_t> phases;
  for (const auto* weights : {&by_phase, &beside}) {
    const std::size_t before = phases.size();
    for (std::size_t p = 0; p < weights->size(); ++p)
      if ((*weights)[p] > 0 && std::find(phases.begin(), phases.end(), p) == phases.end())
        phases.push_back(p);
    std::stable_sort(phases.begin() + static_cast<std::ptrdiff_t>(before), phases.end(),
                     [&](std::size_t a, std::size_t b) { return (*weights)[a] > (*weights)[b]; });
    if (phases.empty())
      return Refused{"the tens digit never changed; learn over at least 11 s of the counting clock"};
  }
  // The seconds' keys count on one by one: the turn into kept[b] has the beat b % 10.
  std::vector<long long> keys;
  for (const std::size_t phase : phases) keys.push_back(kept.front().key + static_cast<long long>(phase));
  return keys;
}

}  // namespace quorvel::clock_learner
