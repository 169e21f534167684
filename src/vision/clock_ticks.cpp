#include "vision/clock_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "vision/clock_reader.h"

namespace quorvel {

using namespace clock_ticks;

void ClockTicks::clear() {
  game_height_ = width_ = height_ = 0;
  last_time_ = interval_ = 0;
  band_ = GreyImage();
  held_.clear();
  recent_.clear();
  turns_.clear();
}

void ClockTicks::add(const RgbaImage& region, int game_height, double time) {
  const auto [first, last_wanted] = band_rows(region.height);
  const int last = std::min(last_wanted, region.height - 1);
  const int w = region.width, h = last - first + 1;
  if (w < 8 || h < 4 || game_height <= 0) {
    clear();
    return;
  }
  const bool fresh = w != width_ || h != height_ || game_height != game_height_ || !(time > last_time_);
  const double gap = time - last_time_;
  if (fresh) {
    clear();
    game_height_ = game_height, width_ = w, height_ = h;
    band_ = GreyImage(w, h);
    held_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  } else {
    interval_ = interval_ == 0 ? gap : 0.8 * interval_ + 0.2 * gap;
  }
  last_time_ = time;
  // A pixel counts as steady once it has held still for about two thirds of a second: a stroke holds for the
  // whole second, a moving scene only by chance for a capture or two.
  const int steady = interval_ > 0 ? std::clamp(static_cast<int>(0.65 / interval_), 1, 8) : 1;
  // A turn shows twice: the old digit's steady pixels break at the capture that shows the new one, and
  // the new digit's pixels, changed at that capture, become steady `steady` captures later. Both are
  // counted for the capture of the turn.
  // The clock's strokes are light: only pixels brighter than most of the band count, so that a dark
  // scene holding still here and there does not pass for strokes. The level comes from the capture
  // before, sampled sparsely.
  const int bright = bright_;
  std::array<int, 256> levels{};
  int sampled = 0;
  breaks_.assign(static_cast<std::size_t>(w), 0);
  arrivals_.assign(static_cast<std::size_t>(w), 0);
  row_.resize(static_cast<std::size_t>(w));
  std::uint8_t* row = row_.data();
  std::uint16_t* breaks = breaks_.data();
  std::uint16_t* arrivals = arrivals_.data();
  const auto limit = static_cast<std::uint8_t>(steady);
  const auto light = static_cast<std::uint8_t>(std::clamp(bright, 0, 255));
  for (int y = 0; y < h; ++y) {
    luminance_row(region.row(first + y), row, static_cast<std::size_t>(w));
    std::uint8_t* before = band_.row(y);
    std::uint8_t* held = held_.data() + band_.index(0, y);
    // Branch-free, so that the compiler runs it many pixels at a time.
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = row[x], b = before[x], n = held[x];
      const std::uint8_t diff = v > b ? static_cast<std::uint8_t>(v - b) : static_cast<std::uint8_t>(b - v);
      const bool still = diff <= HELD_LEVELS;
      const std::uint8_t grown = n < 250 ? static_cast<std::uint8_t>(n + 1) : n;
      arrivals[x] = static_cast<std::uint16_t>(arrivals[x] + (still & (grown == limit) & (v >= light)));
      breaks[x] = static_cast<std::uint16_t>(breaks[x] + (!still & (n >= limit) & (b >= light)));
      held[x] = still ? grown : 0;
      before[x] = v;
    }
    if (y % 2 == 0) {
      for (int x = y % 4; x < w; x += 4) ++levels[row[x]];
      sampled += (w - y % 4 + 3) / 4;
    }
  }
  bright_ = 255;
  for (int level = 255, above = 0; level >= 0; --level) {
    above += levels[static_cast<std::size_t>(level)];
    if (10 * above >= 3 * sampled) {
      bright_ = level;
      break;
    }
  }
  if (fresh) return;
  recent_.push_back({time, std::vector<int>(breaks_.begin(), breaks_.end())});
  if (recent_.size() > static_cast<std::size_t>(steady)) {
    Changes& turn = recent_[recent_.size() - 1 - static_cast<std::size_t>(steady)];
    for (std::size_t x = 0; x < arrivals_.size(); ++x) turn.columns[x] += arrivals_[x];
    judge(turn);
  }
  while (recent_.size() > static_cast<std::size_t>(steady) + 1) recent_.pop_front();
}

void ClockTicks::judge(const Changes& c) {
  // The turn's changes gather in one digit's cell. A scene that moves or cuts changes steady pixels all
  // over the band, so a cell counts only by what it holds beyond the band's typical cell and well beyond
  // any other cell.
  const double scale = game_height_ / clock_reader::REF_H;
  const int w = static_cast<int>(c.columns.size());
  const int cell = std::clamp(static_cast<int>(std::lround(DIGIT_WIDTH * scale)), 3, w);
  std::vector<int> sums(static_cast<std::size_t>(w - cell + 1));
  int sum = 0;
  for (int x = 0; x < cell; ++x) sum += c.columns[static_cast<std::size_t>(x)];
  for (int x = 0;; ++x) {
    sums[static_cast<std::size_t>(x)] = sum;
    if (x + cell >= w) break;
    sum += c.columns[static_cast<std::size_t>(x + cell)] - c.columns[static_cast<std::size_t>(x)];
  }
  const auto best = std::max_element(sums.begin(), sums.end());
  const int best_x = static_cast<int>(best - sums.begin()), best_sum = *best;
  int runner_up = 0;
  for (int x = 0; x < static_cast<int>(sums.size()); ++x)
    if (std::abs(x - best_x) >= cell) runner_up = std::max(runner_up, sums[static_cast<std::size_t>(x)]);
  std::nth_element(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(sums.size() / 2), sums.end());
  const int typical = sums[sums.size() / 2];
  if (best_sum >= TURN_PIXELS * scale * scale + 2 * typical && 2 * best_sum >= 3 * runner_up)
    turn_at(c.time, best_x);
}

void ClockTicks::turn_at(double time, int x) {
  // The strongest cell wanders over the digit with the strokes that changed.
  const int near =
      std::max(2, static_cast<int>(std::lround(DIGIT_WIDTH * game_height_ / clock_reader::REF_H)));
  // A frame's time is only as exact as the frames are frequent.
  const double slack = std::max(TURN_SLACK, 0.75 * interval_);
  turns_.erase(
      std::remove_if(turns_.begin(), turns_.end(), [&](const Turn& t) { return time - t.time > 2 + slack; }),
      turns_.end());
  Turn turn{time, x, 1, time};
  for (const Turn& t : turns_) {
    if (std::abs(t.x - x) > near) continue;
    const double apart = time - t.time;
    // A turn caught again by the capture after it (a redraw over two frames) is the same turn.
    if (apart < 1 - slack) return;
    // Turns keep whole seconds from the run's first one; one turn the scene hid may be missing.
    const double since_first = time - t.first;
    const bool in_step = std::abs(since_first - std::round(since_first)) <= slack &&
                         (std::abs(apart - 1) <= slack || std::abs(apart - 2) <= slack);
    if (in_step && t.run + 1 > turn.run) turn.run = t.run + 1, turn.first = t.first;
  }
  turns_.push_back(turn);
}

bool ClockTicks::ticking(double now) const {
  return std::any_of(turns_.begin(), turns_.end(), [&](const Turn& t) {
    return t.run >= TURNS_IN_STEP && now - t.time <= TICKING_FOR && now >= t.time;
  });
}

}  // namespace quorvel
