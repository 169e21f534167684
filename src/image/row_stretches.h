#pragma once
// Stretches of the rows of a picture: where a kept picture changed, or what of it must be worked out
// again. Kept pictures of the HUD change in a few small places at once (a digit, a bar's end), and one
// stretch from the first change of a row to its last would take in all between.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel {

// The columns [from, to) of a row.
struct Stretch {
  int from = 0, to = 0;
};

class RowStretches {
 public:
  // Starts over; rows are then filled from the top, each with add() and end_row().
  void clear() {
    start_.assign(1, 0);
    all_.clear();
  }
  // Adds a stretch to the row being filled, joined to its last where they touch; stretches come in the
  // order of their starts.
  void add(Stretch s) {
    if (s.to <= s.from) return;
    if (static_cast<int>(all_.size()) > start_.back() && all_.back().to >= s.from) {
      all_.back().to = std::max(all_.back().to, s.to);
    } else {
      all_.push_back(s);
    }
  }
  void end_row() { start_.push_back(static_cast<int>(all_.size())); }
  // The stretches of a filled row y, and of the row being filled.
  const Stretch* begin(int y) const { return all_.data() + start_[static_cast<std::size_t>(y)]; }
  const Stretch* end(int y) const { return all_.data() + start_[static_cast<std::size_t>(y) + 1]; }
  const Stretch* filling() const { return all_.data() + start_.back(); }
  const Stretch* filled() const { return all_.data() + all_.size(); }
  Stretch* filling() { return all_.data() + start_.back(); }
  Stretch* filled() { return all_.data() + all_.size(); }
  bool empty(int y) const { return begin(y) == end(y); }

 private:
  std::vector<int> start_{0};
  std::vector<Stretch> all_;
};

// Adds to the row being filled the stretches where the w RGBA pixels at `now` differ from those at
// `before`; a stretch ends at `gap` equal pixels in a row (gap >= 1), so changes closer than that are one.
inline void add_changes(RowStretches& rows, const std::uint8_t* now, const std::uint8_t* before, int w,
                        int gap) {
  auto same = [&](int x) {
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, now + 4 * x, 4);
    std::memcpy(&b, before + 4 * x, 4);
    return a == b;
  };
  auto same_four = [&](int x) {
    std::uint64_t a[2], b[2];
    std::memcpy(a, now + 4 * x, 16);
    std::memcpy(b, before + 4 * x, 16);
    return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
  };
  for (int x = 0; x < w;) {
    while (x + 4 <= w && same_four(x)) x += 4;
    while (x < w && same(x)) ++x;
    if (x == w) return;
    const int from = x;
    int run = 0;
    for (; x < w && run < gap; ++x) run = same(x) ? run + 1 : 0;
    rows.add({from, x - run});
  }
}

// The union of the stretches of rows [y0, y1] of `rows` (clamped to its h rows), each widened by `before`
// and `after` and cut to [lo, hi), joined where they touch, into `out` in order.
inline void gather_rows(const RowStretches& rows, int h, int y0, int y1, int before, int after, int lo,
                        int hi, std::vector<Stretch>& out) {
  out.clear();
  for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y) {
    for (const Stretch* s = rows.begin(y); s != rows.end(y); ++s) {
      const Stretch wide{std::max(lo, s->from - before), std::min(hi, s->to + after)};
      if (wide.to > wide.from) out.push_back(wide);
    }
  }
  if (out.empty()) return;
  std::sort(out.begin(), out.end(), [](Stretch a, Stretch b) { return a.from < b.from; });
  std::size_t n = 0;
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i].from <= out[n].to) {
      out[n].to = std::max(out[n].to, out[i].to);
    } else {
      out[++n] = out[i];
    }
  }
  out.resize(n + 1);
}

}  // namespace quorvel
