#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "vision/clock_learner_stages.h"
#include "vision/clock_reader.h"

// The scene's statistics and the strokes' masks.

namespace quorvel::clock_learner {

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

std::string Captures::moment(std::size_t f) const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", times[f] - times.front());
  return buf;
}

double Captures::to_reference() const {
  return game_height == static_cast<int>(clock_reader::REF_H) ? 1.0 : clock_reader::REF_H / game_height;
}

RunningSums::RunningSums(const std::vector<const GreyImage*>& frames)
    : pixels_(frames.front()->pixels.size()),
      sum_((frames.size() + 1) * pixels_, 0),
      squares_((frames.size() + 1) * pixels_, 0) {
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::uint8_t* p = frames[f]->pixels.data();
    const std::uint32_t* s0 = &sum_[f * pixels_];
    const std::uint32_t* q0 = &squares_[f * pixels_];
    std::uint32_t* s1 = &sum_[(f + 1) * pixels_];
    std::uint32_t* q1 = &squares_[(f + 1) * pixels_];
    for (std::size_t i = 0; i < pixels_; ++i) {
      s1[i] = s0[i] + p[i];
      q1[i] = q0[i] + static_cast<std::uint32_t>(p[i]) * p[i];
    }
  }
}

PixelStats RunningSums::stats(const std::vector<Run>& runs) const {
  PixelStats st{Plane(pixels_, 0.0), Plane(pixels_, 0.0)};
  std::vector<std::uint32_t> sum(pixels_, 0), squares(pixels_, 0);
  std::size_t n = 0;
  for (const Run& r : runs) {
    n += r.size();
    const std::uint32_t* s0 = &sum_[r.first * pixels_];
    const std::uint32_t* s1 = &sum_[r.last * pixels_];
    const std::uint32_t* q0 = &squares_[r.first * pixels_];
    const std::uint32_t* q1 = &squares_[r.last * pixels_];
    for (std::size_t i = 0; i < pixels_; ++i) {
      sum[i] += s1[i] - s0[i];
      squares[i] += q1[i] - q0[i];
    }
  }
  const double k = 1.0 / static_cast<double>(std::max<std::size_t>(n, 1));
  for (std::size_t i = 0; i < pixels_; ++i) {
    const double mean = sum[i] * k;
    st.mean[i] = mean;
    st.spread[i] = std::sqrt(std::max(0.0, squares[i] * k - mean * mean));
  }
  return st;
}

double Scene::near_ink() const {
  return std::max(12.0, 0.2 * (ink - mean));
}

// How much of each pixel the clock's stroke covers, from captures that show one shape over changing
// scenes: a covered pixel keeps the strokes' level whatever lies behind it, so its mean moves from the
// scene's level towards the strokes' and its spread shrinks from the scene's towards none. A pixel is
// given the lesser of the two covers, so that a scene that happened to stay bright or still at a pixel
// does not pass for a stroke.
Plane cover_of(const PixelStats& st, const Scene& scene) {
  Plane cover(st.mean.size());
  for (std::size_t i = 0; i < cover.size(); ++i) {
    const double by_spread = 1.0 - st.spread[i] / scene.spread;
    const double by_level = (st.mean[i] - scene.mean) / (scene.ink - scene.mean);
    cover[i] = std::clamp(std::min(by_level, by_spread + 0.3), 0.0, 1.0);
  }
  return cover;
}

// The strokes: pixels the stroke covers at least half of, without lone pixels (a scene that held still
// and bright at one pixel by chance).
Mask strokes_of(const Plane& cover, const BandShape& band) {
  Mask raw(cover.size());
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = cover[i] >= STROKE_COVER;
  Mask out(raw.size(), 0);
  for (int y = 0; y < band.h; ++y)
    for (int x = 0; x < band.w; ++x) {
      if (!raw[band.at(x, y)]) continue;
      bool neighbour = false;
      for (int dy = -1; dy <= 1 && !neighbour; ++dy)
        for (int dx = -1; dx <= 1 && !neighbour; ++dx) {
          const int nx = x + dx, ny = y + dy;
          neighbour = (dx || dy) && nx >= 0 && ny >= 0 && nx < band.w && ny < band.h && raw[band.at(nx, ny)];
        }
      out[band.at(x, y)] = neighbour;
    }
  return out;
}

// A mask grown by `r` pixels every way.
Mask grown(const Mask& m, const BandShape& band, int r) {
  Mask out(m.size(), 0);
  for (int y = 0; y < band.h; ++y)
    for (int x = 0; x < band.w; ++x) {
      if (!m[band.at(x, y)]) continue;
      for (int ny = std::max(0, y - r); ny <= std::min(band.h - 1, y + r); ++ny)
        for (int nx = std::max(0, x - r); nx <= std::min(band.w - 1, x + r); ++nx) out[band.at(nx, ny)] = 1;
    }
  return out;
}

// Pixels of columns [x0, x1] whose cover differs by half a pixel or more between two shapes: a stroke
// that came or went, not an edge that wavers with the scene.
int differing(const Plane& a, const Plane& b, const BandShape& band, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < band.h; ++y)
    for (int x = std::max(0, x0); x <= std::min(band.w - 1, x1); ++x)
      n += std::abs(a[band.at(x, y)] - b[band.at(x, y)]) >= 0.5;
  return n;
}

int count_in(const Mask& m, const BandShape& band, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < band.h; ++y)
    for (int x = std::max(0, x0); x <= std::min(band.w - 1, x1); ++x) n += m[band.at(x, y)];
  return n;
}

// The strokes' grey level: the level of the pixels that hold still and bright over each run of captures
// one second long. A level held by the clock shows in nearly every second; one held by the scene by
// chance only now and then. Nothing when no level is held in half the seconds.
namespace {
std::optional<double> ink_level(const RunningSums& sums, const std::vector<double>& times, double scene_mean,
                                double scene_spread) {
  std::array<int, 32> held{};
  std::vector<std::vector<double>> levels(held.size());
  int runs = 0;
  for (std::size_t i = 0; i < times.size();) {
    Run run{i, i};
    while (run.last < times.size() && times[run.last] < times[i] + 1.0) ++run.last;
    i = run.last;
    if (run.size() < MIN_FRAMES_PER_SECOND) continue;
    ++runs;
    const PixelStats st = sums.stats({run});
    std::array<int, 32> here{};
    for (std::size_t p = 0; p < st.mean.size(); ++p) {
      if (st.spread[p] > 0.25 * scene_spread || st.mean[p] < scene_mean + 0.5 * scene_spread) continue;
      const auto bin = static_cast<std::size_t>(std::clamp(st.mean[p], 0.0, 255.0)) / 8;
      ++here[bin];
      levels[bin].push_back(st.mean[p]);
    }
    for (std::size_t b = 0; b < here.size(); ++b) held[b] += here[b] >= 3;
  }
  // Of equally held levels, the brightest: the strokes' cores rather than their edges.
  const auto peak = std::max_element(held.rbegin(), held.rend()).base() - 1;
  if (runs == 0 || 2 * *peak < runs) return std::nullopt;
  const auto bin = static_cast<std::size_t>(peak - held.begin());
  std::vector<double> near = levels[bin];
  if (bin > 0) near.insert(near.end(), levels[bin - 1].begin(), levels[bin - 1].end());
  if (bin + 1 < levels.size()) near.insert(near.end(), levels[bin + 1].begin(), levels[bin + 1].end());
  return median(std::move(near));
}
}  // namespace

// The pixels that change by more than `near_ink` from each capture to the next.
std::vector<std::size_t> changes_between(const std::vector<const GreyImage*>& images, double near_ink) {
  std::vector<std::size_t> changes(images.size() - 1, 0);
  for (std::size_t f = 0; f + 1 < images.size(); ++f) {
    const std::uint8_t* a = images[f]->pixels.data();
    const std::uint8_t* b = images[f + 1]->pixels.data();
    std::size_t n = 0;
    for (std::size_t i = 0; i < images[f]->pixels.size(); ++i) n += std::abs(a[i] - b[i]) > near_ink;
    changes[f] = n;
  }
  return changes;
}

// Whether a change between two captures (`changed` of `pixels`) leaves the scene where it was: between
// two captures of one still scene only the clock's last digits change, a small part of the band; a scene
// that moves, or cuts to another, changes most of it.
bool scene_held(std::size_t changed, std::size_t pixels) {
  return 4 * changed <= pixels;
}

// Where the scene behind the clock holds still: the captures split at each change of the scene.
std::vector<Run> still_stretches(const std::vector<std::size_t>& changes, std::size_t pixels) {
  std::vector<Run> stretches{Run{0, 1}};
  for (std::size_t f = 1; f <= changes.size(); ++f) {
    if (!scene_held(changes[f - 1], pixels))
      stretches.push_back(Run{f, f + 1});
    else
      stretches.back().last = f + 1;
  }
  return stretches;
}

namespace {
void add(Plane& sum, const Plane& cover, double weight) {
  if (sum.empty()) sum.assign(cover.size(), 0.0);
  for (std::size_t i = 0; i < cover.size(); ++i) sum[i] += weight * cover[i];
}
}  // namespace

CoverModel::CoverModel(const RunningSums& sums, const std::vector<Run>& stretches,
                       const std::vector<Second>& seconds, const Scene& scene, double near_ink)
    : sums_(sums), scene_(scene), still_of_(stretches.empty() ? 0 : stretches.back().last, -1) {
  const std::size_t first = seconds.front().run.first, end = seconds.back().run.last;
  // A scene that holds for a moment tells less than the spread of the other captures of its seconds:
  // only one held for two seconds' captures or more is told by its floor.
  std::vector<double> sizes;
  for (const Second& s : seconds) sizes.push_back(static_cast<double>(s.run.size()));
  const auto full = static_cast<std::size_t>(median(sizes));
  std::vector<long long> second_of(still_of_.size(), -1);
  for (const Second& s : seconds)
    for (std::size_t f = s.run.first; f < s.run.last; ++f) second_of[f] = s.key;
  const Plane over_all = cover_of(sums.stats({Run{first, end}}), scene);
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    const Run& r = stretches[k];
    // The stretch's parts in each second; a floor needs at least two of the clock's shapes.
    std::vector<Run> parts;
    for (const Second& s : seconds) {
      const Run part{std::max(r.first, s.run.first), std::min(r.last, s.run.last)};
      if (part.first < part.last) parts.push_back(part);
    }
    // A scene held for a second's captures (four at least, which a moving scene seldom holds by
    // chance) but over one shape of the clock, at the ends of the run, has no floor: it is told by its
    // cuts alone.
    if (r.size() < std::max<std::size_t>(full, 4)) continue;
    const bool one_shape = parts.size() < 2 || r.size() < 2 * full;
    Still still;
    if (one_shape) still.floor.assign(sums.stats({r}).mean.size(), scene.ink);
    for (const Run& part : parts) {
      if (one_shape) break;
      const PixelStats st = sums.stats({part});
      if (still.floor.empty())
        still.floor = st.mean;
      else
        for (std::size_t i = 0; i < st.mean.size(); ++i)
          still.floor[i] = std::min(still.floor[i], st.mean[i]);
    }
    // A cut inside a second shows one shape of the clock over two scenes: what holds its level across
    // it is the clock. A pixel light through the stretch is a stroke as far as it holds across each
    // such cut at its ends; with none, as far as it holds over every capture.
    for (const bool at_start : {true, false}) {
      const std::size_t cut = at_start ? r.first : r.last;
      if (cut <= first || cut >= end || second_of[cut - 1] != second_of[cut]) continue;
      const Run before = at_start ? stretches[k - 1] : r, after = at_start ? r : stretches[k + 1];
      // The cut second's captures on each side of the cut: one shape of the clock.
      Run a{cut, cut}, b{cut, cut};
      while (a.first > before.first && second_of[a.first - 1] == second_of[cut]) --a.first;
      while (b.last < after.last && second_of[b.last] == second_of[cut]) ++b.last;
      const PixelStats sa = sums.stats({Run{a.first, a.last}}), sb = sums.stats({Run{b.first, b.last}});
      Plane held(sa.mean.size());
      for (std::size_t i = 0; i < held.size(); ++i) {
        const double level = (0.5 * (sa.mean[i] + sb.mean[i]) - scene.mean) / (scene.ink - scene.mean);
        const double keep = std::clamp(2.0 - std::abs(sa.mean[i] - sb.mean[i]) / near_ink, 0.0, 1.0);
        held[i] = std::clamp(level, 0.0, 1.0) * keep;
      }
      if (still.across.empty())
        still.across = std::move(held);
      else
        for (std::size_t i = 0; i < held.size(); ++i) still.across[i] = std::min(still.across[i], held[i]);
    }
    if (still.across.empty() && one_shape) continue;
    if (still.across.empty()) still.across = over_all;
    for (std::size_t f = r.first; f < r.last; ++f) still_of_[f] = static_cast<int>(stills_.size());
    stills_.push_back(std::move(still));
  }
}

// The captures of a run that fall in a still stretch are told by the stretch's floor, the rest over
// the changing scene; the two covers are weighed by their captures.
Plane CoverModel::cover(const std::vector<Run>& runs) const {
  std::vector<Run> moving;
  std::size_t moving_captures = 0, all = 0;
  Plane out;
  for (const Run& r : runs) {
    all += r.size();
    for (std::size_t f = r.first; f < r.last;) {
      const int still = still_of_[f];
      Run piece{f, f};
      while (piece.last < r.last && still_of_[piece.last] == still) ++piece.last;
      f = piece.last;
      if (still < 0) {
        moving.push_back(piece), moving_captures += piece.size();
      } else {
        add(out, by_floor(sums_.stats({piece}), stills_[static_cast<std::size_t>(still)]),
            static_cast<double>(piece.size()));
      }
    }
  }
  if (!moving.empty()) add(out, cover_of(sums_.stats(moving), scene_), static_cast<double>(moving_captures));
  for (double& c : out) c /= static_cast<double>(std::max<std::size_t>(all, 1));
  return out;
}

Plane CoverModel::by_floor(const PixelStats& st, const Still& still) const {
  Plane cover(st.mean.size());
  for (std::size_t i = 0; i < cover.size(); ++i) {
    const double room = scene_.ink - still.floor[i];
    if (room < MIN_INK_CONTRAST) {
      cover[i] = still.across[i];
      continue;
    }
    const double by_level = (st.mean[i] - scene_.mean) / (scene_.ink - scene_.mean);
    cover[i] = std::clamp(std::min(by_level, (st.mean[i] - still.floor[i]) / room), 0.0, 1.0);
  }
  return cover;
}

Outcome<Scene> scene_of(const Captures& captures, const RunningSums& sums) {
  Scene scene;
  const PixelStats overall = sums.stats({Run{0, captures.size()}});
  scene.mean = median(overall.mean);
  scene.spread = median(overall.spread);
  if (scene.spread < MIN_SCENE_SPREAD)
    return Refused{"the scene behind the clock hardly changed; learn while moving through the map"};
  const std::optional<double> ink = ink_level(sums, captures.times, scene.mean, scene.spread);
  if (!ink) return Refused{"nothing held still in front of the changing scene (no clock in the captures)"};
  scene.ink = *ink;
  if (scene.ink - scene.mean < MIN_INK_CONTRAST)
    return Refused{"the clock's strokes hardly stand out from the scene behind them"};
  return scene;
}

std::optional<Refused> give_strokes(std::vector<Second>& seconds, const CoverModel& covers,
                                    const Captures& captures) {
  for (Second& s : seconds) {
    s.cover = covers.cover({s.run});
    s.strokes = strokes_of(s.cover, captures.band);
  }
  const int min_strokes = std::max(12, static_cast<int>(std::lround(40 * captures.scale * captures.scale)));
  for (const Second& s : seconds) {
    if (std::count(s.strokes.begin(), s.strokes.end(), 1) < min_strokes) {
      return Refused{"no clock strokes at " + captures.moment(s.run.first) +
                     " (a hidden clock, or no clock in the captures)"};
    }
  }
  return std::nullopt;
}

// A capture in which the clock was hidden (a death cam, a menu) or washed out (a flash as bright as its
// strokes) shows the scene where the strokes were learned.
Outcome<std::vector<std::size_t>> washed_out(const std::vector<Second>& seconds, const Captures& captures,
                                             const Scene& scene) {
  const double near_ink = scene.near_ink();
  std::vector<std::size_t> washed;
  for (const Second& s : seconds) {
    for (std::size_t f = s.run.first; f < s.run.last; ++f) {
      const std::uint8_t* p = captures.images[f]->pixels.data();
      std::vector<double> off_ink;
      std::size_t surround = 0, bright = 0;
      for (std::size_t i = 0; i < s.cover.size(); ++i) {
        const double off = std::abs(p[i] - scene.ink);
        if (s.strokes[i]) {
          off_ink.push_back(off);
        } else if (s.cover[i] < 0.1) {
          ++surround;
          bright += off <= near_ink;
        }
      }
      if (median(off_ink) > HIDDEN * (scene.ink - scene.mean))
        return Refused{"the clock did not show at " + captures.moment(f) + " (a hidden clock)"};
      if (static_cast<double>(bright) > WASHED_OUT * static_cast<double>(surround)) washed.push_back(f);
    }
  }
  return washed;
}

}  // namespace quorvel::clock_learner
