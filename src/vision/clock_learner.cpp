#include "vision/clock_learner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "assets/asset_folder.h"
#include "image/png.h"
#include "image/resample.h"
#include "vision/clock_reader.h"
#include "vision/game_window.h"

namespace quorvel {
namespace {

ClockLearning fail(const std::string& why) {
  return {std::nullopt, "could not learn: " + why};
}

std::string seconds_text(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", t);
  return buf;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// One value per band pixel, row by row.
using Plane = std::vector<double>;
using Mask = std::vector<std::uint8_t>;

struct PixelStats {
  Plane mean, spread;
};

// Captures [first, last) in time order.
struct Run {
  std::size_t first = 0, last = 0;
  std::size_t size() const { return last - first; }
};

// Running sums of every band pixel over the captures, so that the statistics of any runs of captures
// cost one pass over the band whatever their length. Grey values keep the sums exact in 32 bits.
class RunningSums {
 public:
  explicit RunningSums(const std::vector<const GreyImage*>& frames)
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

  PixelStats stats(const std::vector<Run>& runs) const {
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

 private:
  std::size_t pixels_;
  std::vector<std::uint32_t> sum_, squares_;  // (captures + 1) x pixels, the first row all 0
};

// The scene behind the clock over all captures: its typical level and spread, and the strokes' level.
struct Scene {
  double mean = 0, spread = 0, ink = 0;
};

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

// The band's size, and sums over a range of its columns.
struct BandShape {
  int w = 0, h = 0;
  std::size_t at(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  }
};

// The strokes: pixels the stroke covers at least half of, without lone pixels (a scene that held still
// and bright at one pixel by chance).
Mask strokes_of(const Plane& cover, const BandShape& band) {
  Mask raw(cover.size());
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = cover[i] >= clock_learner::STROKE_COVER;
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

// Pixels of columns [x0, x1] whose cover differs by half a pixel or more between two shapes: a stroke
// that came or went, not an edge that wavers with the scene.
int differing(const Plane& a, const Plane& b, const BandShape& band, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < band.h; ++y)
    for (int x = std::max(0, x0); x <= std::min(band.w - 1, x1); ++x)
      n += std::abs(a[band.at(x, y)] - b[band.at(x, y)]) >= 0.5;
  return n;
}

// One second of the clock: its captures, and the strokes seen over them.
struct Second {
  long long key = 0;
  Run run;
  Plane cover;
  Mask strokes;
};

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

int count_in(const Mask& m, const BandShape& band, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < band.h; ++y)
    for (int x = std::max(0, x0); x <= std::min(band.w - 1, x1); ++x) n += m[band.at(x, y)];
  return n;
}

long long floor_key(double t) {
  return static_cast<long long>(std::floor(t));
}

int label_of(long long key, long long key_of_nine) {
  const long long d = (9 - (key - key_of_nine)) % 10;
  return static_cast<int>(d < 0 ? d + 10 : d);
}

// The captures grouped into seconds of the clock, the second turning `turn` seconds after each whole
// second from the first capture.
std::vector<Second> seconds_of(const std::vector<double>& times, double turn) {
  std::vector<Second> seconds;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const long long key = floor_key(times[i] - times.front() - turn);
    if (seconds.empty() || seconds.back().key != key) seconds.push_back(Second{key, {i, i}, {}, {}});
    seconds.back().run.last = i + 1;
  }
  return seconds;
}

// The strokes' grey level: the level of the pixels that hold still and bright over each run of captures
// one second long. A level held by the clock shows in nearly every second; one held by the scene by
// chance only now and then. Nothing when no level is held in half the seconds.
std::optional<double> ink_level(const RunningSums& sums, const std::vector<double>& times, double scene_mean,
                                double scene_spread) {
  std::array<int, 32> held{};
  std::vector<std::vector<double>> levels(held.size());
  int runs = 0;
  for (std::size_t i = 0; i < times.size();) {
    Run run{i, i};
    while (run.last < times.size() && times[run.last] < times[i] + 1.0) ++run.last;
    i = run.last;
    if (run.size() < clock_learner::MIN_FRAMES_PER_SECOND) continue;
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

// How much of each pixel the clock's stroke covers over runs of captures, told from the scene in the way
// the captures allow. Where the scene changes from capture to capture, a covered pixel holds the strokes'
// level while the scene spreads (cover_of). Where it holds still for several seconds (a player standing,
// a scene cut every few seconds), every pixel shows one level through a second and spread tells nothing;
// there the clock is the only thing that changes from second to second, so a pixel is covered as far as
// it stands above the darkest level it shows in the still stretch (the scene, in a second whose digit
// leaves it bare). A pixel light in every second of the stretch is told across the stretch's scene cuts,
// from the captures around it: a stroke holds its level across a cut, the scene does not. So a still
// stretch neither passes its bright scene off as strokes nor hides the strokes it shows.
class CoverModel {
 public:
  CoverModel(const RunningSums& sums, const std::vector<Run>& stretches, const std::vector<Second>& seconds,
             const Scene& scene, double near_ink)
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
  Plane cover(const std::vector<Run>& runs) const {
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
    if (!moving.empty())
      add(out, cover_of(sums_.stats(moving), scene_), static_cast<double>(moving_captures));
    for (double& c : out) c /= static_cast<double>(std::max<std::size_t>(all, 1));
    return out;
  }

 private:
  struct Still {
    Plane floor;   // the darkest level each pixel shows in a second of the stretch
    Plane across;  // the cover of pixels light through the stretch, told across its cuts
  };

  Plane by_floor(const PixelStats& st, const Still& still) const {
    Plane cover(st.mean.size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
      const double room = scene_.ink - still.floor[i];
      if (room < clock_learner::MIN_INK_CONTRAST) {
        cover[i] = still.across[i];
        continue;
      }
      const double by_level = (st.mean[i] - scene_.mean) / (scene_.ink - scene_.mean);
      cover[i] = std::clamp(std::min(by_level, (st.mean[i] - still.floor[i]) / room), 0.0, 1.0);
    }
    return cover;
  }

  static void add(Plane& sum, const Plane& cover, double weight) {
    if (sum.empty()) sum.assign(cover.size(), 0.0);
    for (std::size_t i = 0; i < cover.size(); ++i) sum[i] += weight * cover[i];
  }

  const RunningSums& sums_;
  Scene scene_;
  std::vector<Still> stills_;
  std::vector<int> still_of_;  // each capture's still stretch, -1 for none
};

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

// A second's shape as the captures away from its turns show it: the pixels that hold one level, well
// above the scene's typical one, in every one of them (a scene rarely holds still at one place over
// several captures while the player moves), with that level (a stroke's soft edge holds a lower level
// than its core), and those pixels grown by one, beyond which a capture of that shape shows the scene.
struct Shape {
  Mask held, near;
  Plane level;
};
Shape shape_of(const std::vector<const GreyImage*>& images, Run run, const BandShape& band,
               const Scene& scene, double near_ink) {
  const std::size_t n = images.front()->pixels.size();
  Plane held(n, 0.0), level(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    int lo = 255, hi = 0, sum = 0;
    for (std::size_t f = run.first; f < run.last; ++f) {
      const int v = images[f]->pixels[i];
      lo = std::min(lo, v), hi = std::max(hi, v), sum += v;
    }
    level[i] = static_cast<double>(sum) / static_cast<double>(run.size());
    held[i] = hi - lo <= near_ink && level[i] >= scene.mean + 0.5 * (scene.ink - scene.mean);
  }
  Mask mask = strokes_of(held, band);
  Mask near = grown(mask, band, 1);
  return {std::move(mask), std::move(near), std::move(level)};
}

// What tells two shapes apart: the strokes one holds away from the other's, with their levels, and
// around them the scene (away from both shapes), which shows whether a capture has those strokes or only
// a scene as bright.
struct Telling {
  std::vector<std::size_t> strokes, around;
  std::vector<double> level;
  double typical = 0;  // the strokes' typical level
};
Telling telling(const Shape& one, const Shape& other, const BandShape& band) {
  Mask only(one.held.size(), 0);
  Telling t;
  for (std::size_t i = 0; i < only.size(); ++i)
    if (one.held[i] && !other.near[i]) only[i] = 1, t.strokes.push_back(i), t.level.push_back(one.level[i]);
  const Mask ring = grown(only, band, 2);
  for (std::size_t i = 0; i < ring.size(); ++i)
    if (ring[i] && !one.near[i] && !other.near[i]) t.around.push_back(i);
  t.typical = median(t.level);
  return t;
}

// Whether a capture shows the strokes of `t`, from 0 (only as often as the scene around them is at the
// strokes' level) to 1 (all of them, the scene around not); nothing when they are too few to tell or
// the scene around them is itself mostly at the strokes' level.
std::optional<double> shows(const GreyImage& capture, const Telling& t, double near_ink,
                            std::size_t min_pixels) {
  if (t.strokes.size() < min_pixels || t.around.size() < min_pixels) return std::nullopt;
  std::size_t shown = 0, bright = 0;
  for (std::size_t k = 0; k < t.strokes.size(); ++k)
    shown += std::abs(capture.pixels[t.strokes[k]] - t.level[k]) <= near_ink;
  for (const std::size_t i : t.around) bright += std::abs(capture.pixels[i] - t.typical) <= near_ink;
  const double chance = static_cast<double>(bright) / static_cast<double>(t.around.size());
  if (chance > 0.5) return std::nullopt;
  const double share = static_cast<double>(shown) / static_cast<double>(t.strokes.size());
  return std::clamp((share - chance) / (1.0 - chance), 0.0, 1.0);
}

// How much more a capture shows the first of two shapes than the second, from -1 to 1; near 0 when a busy
// scene hides which. One shape may hold hardly any stroke the other lacks (a 7 after an 8): the other's
// strokes then tell alone.
std::optional<double> leaning(const GreyImage& capture, const Telling& first, const Telling& second,
                              double near_ink, std::size_t min_pixels) {
  const std::optional<double> a = shows(capture, first, near_ink, min_pixels);
  const std::optional<double> b = shows(capture, second, near_ink, min_pixels);
  if (a && b) return *a - *b;
  if (a) return 2 * *a - 1;
  if (b) return 1 - 2 * *b;
  return std::nullopt;
}

// The turns need not fall at one place in every second: a game that stutters redraws its clock a little
// late, and a frame that captured late carries an early time. The captures next to each turn the time
// gave are given to the second whose shape they show, the shapes taken from each second's captures away
// from its turns; a capture whose scene hides which shape it shows stays where its time put it. Each
// second keeps at least MIN_FRAMES_PER_SECOND captures.
void follow_turns(std::vector<Second>& seconds, const std::vector<const GreyImage*>& images,
                  const BandShape& band, const Scene& scene, double near_ink, std::size_t min_pixels) {
  constexpr std::size_t REACH = 1;  // captures on each side of a turn that may belong to the other second
  constexpr double DECIDED = 0.25;  // a leaning weaker than this tells nothing
  std::vector<Shape> core;
  for (const Second& s : seconds) {
    Run inner = s.run;
    if (inner.size() >= 2 * REACH + clock_learner::MIN_FRAMES_PER_SECOND)
      inner.first += REACH, inner.last -= REACH;
    core.push_back(shape_of(images, inner, band, scene, near_ink));
  }
  for (std::size_t b = 1; b < seconds.size(); ++b) {
    Second& before = seconds[b - 1];
    Second& after = seconds[b];
    const std::size_t turn = after.run.first;
    const std::size_t lo = std::max(before.run.first + clock_learner::MIN_FRAMES_PER_SECOND, turn - REACH);
    const std::size_t hi = std::min(after.run.last - clock_learner::MIN_FRAMES_PER_SECOND, turn + REACH);
    if (lo > hi) continue;
    const Telling first = telling(core[b - 1], core[b], band), second = telling(core[b], core[b - 1], band);
    // Each capture from lo - 1 to hi: +1 for the first second's shape, -1 for the second's, 0 unknown.
    std::vector<double> vote;
    for (std::size_t f = lo - 1; f <= hi; ++f) {
      const double l = leaning(*images[f], first, second, near_ink, min_pixels).value_or(0.0);
      vote.push_back(l >= DECIDED ? 1.0 : l <= -DECIDED ? -1.0 : 0.0);
    }
    auto agreement = [&](std::size_t at) {
      double sum = 0;
      for (std::size_t f = lo - 1; f <= hi; ++f) sum += f < at ? vote[f - (lo - 1)] : -vote[f - (lo - 1)];
      return sum;
    };
    std::size_t best = turn;
    for (std::size_t at = lo; at <= hi; ++at)
      if (agreement(at) > agreement(best)) best = at;
    before.run.last = after.run.first = best;
  }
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
      for (int cx = c0; cx <= c1 && !on; ++cx) on = cover[band.at(cx, y)] >= clock_learner::STROKE_COVER;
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

// One capture as the reader reads it with the learned glyphs (its band, cheap to convert again, is not
// kept).
struct Scanned {
  BandScan scan;
  BandRead read;
};

// The room the clock gives its colon: the gap before the last two digits, as the reads of the learned
// captures place the glyphs (the median of the reads of three or four digits). A clock that gives its
// colon a digit's room or more (a monospaced one) keeps it in the colon file, widened about the colon's
// marks, so that the reader takes that gap for the colon and not for a lost digit; a narrower room
// leaves the file as cut. Nothing without a colon or without such reads.
void widen_colon(LearnedGlyphs& glyphs, const std::vector<Scanned>& scanned, std::size_t digit_width,
                 double to_reference) {
  if (!glyphs.colon) return;
  std::vector<double> gaps;
  for (const Scanned& s : scanned) {
    const std::vector<GlyphCandidate>& g = s.read.glyphs;
    if (g.size() < 3 || g.size() > 4 || !to_seconds(s.read.digits)) continue;
    const GlyphCandidate& before = g[g.size() - 3];
    gaps.push_back(static_cast<double>(g[g.size() - 2].x) - static_cast<double>(before.x + before.tw));
  }
  if (gaps.empty()) return;
  const double room = median(std::move(gaps));
  if (room < static_cast<double>(digit_width)) return;
  const int width = scaled_size(static_cast<int>(std::lround(room)), to_reference);
  const GreyImage& colon = *glyphs.colon;
  if (width <= colon.width) return;
  GreyImage wide(width, colon.height, 128);
  const int left = (width - colon.width) / 2;
  for (int y = 0; y < colon.height; ++y)
    for (int x = 0; x < colon.width; ++x) wide.at(left + x, y) = colon.at(x, y);
  glyphs.colon = std::move(wide);
}
}  // namespace

std::string LearnedGlyphs::learned() const {
  std::string s;
  for (int d = 0; d < 10; ++d)
    if (digits[static_cast<std::size_t>(d)]) s += static_cast<char>('0' + d);
  return s;
}

std::vector<std::pair<std::string, std::string>> LearnedGlyphs::files() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (int d = 0; d < 10; ++d) {
    if (const auto& g = digits[static_cast<std::size_t>(d)])
      out.emplace_back("glyphs/" + std::to_string(d) + ".png", encode_png(*g));
  }
  if (colon) out.emplace_back("glyphs/colon.png", encode_png(*colon));
  return out;
}

void ClockLearner::add(const RgbaImage& region, int game_height, double time) {
  if (!refused_.empty()) return;
  if (!frames_.empty()) {
    if (game_height != game_height_ || region.width != region_width_ || region.height != region_height_) {
      refused_ = "the game area changed size while learning";
      return;
    }
    if (!(time > frames_.back().time)) {
      refused_ = "the captures are not in time order";
      return;
    }
  }
  const auto [first, last_wanted] = band_rows(region.height);
  const int last = std::min(last_wanted, region.height - 1);
  if (region.width < 8 || last - first + 1 < 8 || game_height <= 0) {
    refused_ = "the clock region is empty";
    return;
  }
  game_height_ = game_height;
  region_width_ = region.width;
  region_height_ = region.height;
  // The reader looks only at the band, in grey; so does learning, and the check of what was learned.
  GreyImage band(region.width, last - first + 1);
  for (int y = first; y <= last; ++y)
    luminance_row(region.row(y), band.pixels.data() + band.index(0, y - first),
                  static_cast<std::size_t>(region.width));
  frames_.push_back(Capture{std::move(band), time});
}

ClockLearning ClockLearner::finish() const {
  return learn(true);
}

ClockLearning ClockLearner::learn(bool may_drop_washed) const {
  using namespace clock_learner;
  if (!refused_.empty()) return fail(refused_);
  if (frames_.size() < 2) return fail("no captures of the clock");
  const BandShape band{frames_.front().band.width, frames_.front().band.height};
  const double scale = game_height_ / clock_reader::REF_H;
  std::vector<double> times;
  std::vector<const GreyImage*> images;
  for (const Capture& c : frames_) {
    times.push_back(c.time);
    images.push_back(&c.band);
  }
  const double t0 = times.front();
  const RunningSums sums(images);

  Scene scene;
  {
    const PixelStats overall = sums.stats({Run{0, frames_.size()}});
    scene.mean = median(overall.mean);
    scene.spread = median(overall.spread);
  }
  if (scene.spread < MIN_SCENE_SPREAD) {
    return fail("the scene behind the clock hardly changed; learn while moving through the map");
  }
  const std::optional<double> ink = ink_level(sums, times, scene.mean, scene.spread);
  if (!ink) return fail("nothing held still in front of the changing scene (no clock in the captures)");
  scene.ink = *ink;
  if (scene.ink - scene.mean < MIN_INK_CONTRAST)
    return fail("the clock's strokes hardly stand out from the scene behind them");

  // Where the seconds turn is not known. Pixels that show the strokes' level in two captures in a row
  // are the clock's strokes held from one to the next (a scene rarely sits at that level twice); between
  // two captures across a turn the last digit's strokes change, so fewer are held. Where the scene holds
  // still from one capture to the next, it holds at its bright places too, and a cut to another scene
  // loses them; there what tells a turn is what changes at all, which is only the clock. The turn is
  // placed just before the capture place within a second that loses the most.
  const double near_ink = std::max(12.0, 0.2 * (scene.ink - scene.mean));
  const std::size_t pixels = images.front()->pixels.size();
  const std::vector<std::size_t> pair_changes = changes_between(images, near_ink);
  std::size_t held_pairs = 0;
  for (const std::size_t c : pair_changes) held_pairs += scene_held(c, pixels);
  const bool mostly_still = 2 * held_pairs > pair_changes.size();
  // Each pair of captures in a row: how much it loses across a turn, or nothing to tell (NaN).
  std::vector<double> held(times.size() - 1, 0.0);
  for (std::size_t f = 0; f + 1 < times.size(); ++f) {
    if (mostly_still) {
      held[f] = scene_held(pair_changes[f], pixels) ? -static_cast<double>(pair_changes[f]) : std::nan("");
      continue;
    }
    const std::uint8_t* a = images[f]->pixels.data();
    const std::uint8_t* b = images[f + 1]->pixels.data();
    int n = 0;
    for (std::size_t i = 0; i < pixels; ++i)
      n += std::abs(a[i] - scene.ink) <= near_ink && std::abs(b[i] - scene.ink) <= near_ink;
    held[f] = n;
  }
  std::set<long long> places;
  for (const double t : times) places.insert(std::llround(((t - t0) - std::floor(t - t0)) * 50.0));
  // A place that leaves some second inside the run with too few captures is taken only when every place
  // does: at a low rate, captures stamped a little early split seconds there, where the clock did not turn.
  auto thin_second = [&](double candidate) {
    const std::vector<Second> split = seconds_of(times, candidate);
    for (std::size_t i = 1; i + 1 < split.size(); ++i)
      if (split[i].run.size() < MIN_FRAMES_PER_SECOND) return true;
    return false;
  };
  double turn = 0.0, best_loss = -1e300;
  bool best_thin = true;
  for (const long long place : places) {
    const double candidate = static_cast<double>(place) / 50.0 - 0.001;
    double across = 0, within = 0;
    int n_across = 0, n_within = 0;
    for (std::size_t f = 0; f + 1 < times.size(); ++f) {
      if (std::isnan(held[f])) continue;
      if (floor_key(times[f] - t0 - candidate) != floor_key(times[f + 1] - t0 - candidate)) {
        across += held[f];
        ++n_across;
      } else {
        within += held[f];
        ++n_within;
      }
    }
    if (n_across == 0 || n_within == 0) continue;
    const double loss = within / n_within - across / n_across;
    const bool thin = thin_second(candidate);
    if ((best_thin && !thin) || (thin == best_thin && loss > best_loss))
      best_loss = loss, turn = candidate, best_thin = thin;
  }
  std::vector<Second> seconds = seconds_of(times, turn);

  // Seconds at the ends may be cut short; inside, every second needs its captures.
  std::vector<double> sizes;
  for (const Second& s : seconds) sizes.push_back(static_cast<double>(s.run.size()));
  const auto full = std::max(MIN_FRAMES_PER_SECOND, static_cast<std::size_t>(median(sizes)));
  std::vector<Second> kept;
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    const bool end = i == 0 || i + 1 == seconds.size();
    if (seconds[i].run.size() < (end ? full : MIN_FRAMES_PER_SECOND)) {
      if (end) continue;
      return fail("too few captures a second (at least 2 are needed)");
    }
    if (!kept.empty() && seconds[i].key != kept.back().key + 1) return fail("a gap in the captures");
    kept.push_back(std::move(seconds[i]));
  }
  if (kept.size() < static_cast<std::size_t>(MIN_SECONDS)) {
    return fail("only " + std::to_string(kept.size()) +
                " seconds of the counting clock; about 15 are needed");
  }
  follow_turns(kept, images, band, scene, near_ink,
               static_cast<std::size_t>(std::max(4L, std::lround(4 * scale))));
  const CoverModel covers(sums, still_stretches(pair_changes, pixels), kept, scene, near_ink);
  for (Second& s : kept) {
    s.cover = covers.cover({s.run});
    s.strokes = strokes_of(s.cover, band);
  }
  const int min_strokes = std::max(12, static_cast<int>(std::lround(40 * scale * scale)));
  for (const Second& s : kept) {
    if (std::count(s.strokes.begin(), s.strokes.end(), 1) < min_strokes) {
      return fail("no clock strokes at " + seconds_text(times[s.run.first] - t0) +
                  " (a hidden clock, or no clock in the captures)");
    }
  }

  // The clock must show in every capture: a capture in which it was hidden (a death cam, a menu) or
  // washed out (a flash as bright as its strokes) shows the scene where the strokes were learned.
  std::vector<std::size_t> washed;
  for (const Second& s : kept) {
    for (std::size_t f = s.run.first; f < s.run.last; ++f) {
      const std::uint8_t* p = images[f]->pixels.data();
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
        return fail("the clock did not show at " + seconds_text(times[f] - t0) + " (a hidden clock)");
      if (static_cast<double>(bright) > WASHED_OUT * static_cast<double>(surround)) washed.push_back(f);
    }
  }
  if (!washed.empty()) {
    // A bright scene passing behind the clock now and then (snow, a lit wall, an explosion) washes out
    // a capture; learning again without it is sound. Flicker, or a clock washed out for long, is not.
    bool lone = may_drop_washed &&
                WASHED_DROPPED * static_cast<double>(frames_.size()) >= static_cast<double>(washed.size());
    for (std::size_t i = 1; lone && i < washed.size(); ++i) lone = washed[i] > washed[i - 1] + 1;
    if (!lone) {
      return fail("the clock was washed out at " + seconds_text(times[washed.front()] - t0) +
                  " (a flash, or a scene as bright as the clock)");
    }
    ClockLearner without = *this;
    without.frames_.clear();
    for (std::size_t f = 0, w = 0; f < frames_.size(); ++f) {
      if (w < washed.size() && washed[w] == f) {
        ++w;
      } else {
        without.frames_.push_back(frames_[f]);
      }
    }
    return without.learn(false);
  }

  // The last digit's cell: the columns that change at most turns of a second.
  const std::size_t turns = kept.size() - 1;
  std::vector<std::size_t> changed(static_cast<std::size_t>(band.w), 0);
  for (std::size_t b = 1; b < kept.size(); ++b)
    for (int x = 0; x < band.w; ++x)
      if (differing(kept[b - 1].cover, kept[b].cover, band, x, x) > 0) ++changed[static_cast<std::size_t>(x)];
  const auto most = std::max_element(changed.begin(), changed.end());
  auto often = [&](int x) { return 2 * changed[static_cast<std::size_t>(x)] >= turns; };
  int left = static_cast<int>(most - changed.begin()), right = left;
  if (!often(left)) return fail("no digit changed every second (a paused clock, or not a clock)");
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
    return fail("what changes every second is wider than a digit (not a clock)");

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
  // seconds may pass for a change at another turn too; the turns ten apart whose changes stand highest
  // are the tens digit's. Should they be the scene's, the digits learned under the labels they give read
  // the clock out of step across the true turn, and the check of the learned set refuses them.
  std::array<double, 10> by_phase{};
  for (std::size_t b = 1; b < kept.size(); ++b) {
    if (differing(kept[b - 1].cover, kept[b].cover, band, left, right) < still) {
      return fail("the clock stood still at " + seconds_text(times[kept[b].run.first] - t0) +
                  " (a paused clock)");
    }
    if (left_changes[b - 1] >= tens_change) by_phase[b % 10] += left_changes[b - 1];
  }
  const auto phase =
      static_cast<std::size_t>(std::max_element(by_phase.begin(), by_phase.end()) - by_phase.begin());
  if (by_phase[phase] <= 0)
    return fail("the tens digit never changed; learn over at least 11 s of the counting clock");
  std::vector<std::size_t> tens_turns;
  for (std::size_t b = 1; b < kept.size(); ++b)
    if (b % 10 == phase && left_changes[b - 1] >= tens_change) tens_turns.push_back(b);
  const long long key_of_nine = kept[tens_turns.front()].key;
  // Each digit's seconds, gathered.
  std::map<int, std::vector<const Second*>> by_digit;
  for (const Second& s : kept) by_digit[label_of(s.key, key_of_nine)].push_back(&s);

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
      round_half_even(clock_reader::TILT_A * scale + clock_reader::TILT_B * (left + tw / 2.0));
  const int y0 = std::clamp(static_cast<int>(std::min<long long>(predicted, top)), 0, band.h - 1);
  const int y1 = bottom;
  if (y1 - y0 + 1 < 4) return fail("the digits do not fit the clock's band");

  LearnedGlyphs glyphs;
  const double to_reference =
      game_height_ == static_cast<int>(clock_reader::REF_H) ? 1.0 : clock_reader::REF_H / game_height_;
  for (const auto& [digit, list] : by_digit) {
    std::vector<Run> runs;
    for (const Second* s : list) runs.push_back(s->run);
    glyphs.digits[static_cast<std::size_t>(digit)] =
        glyph_of(covers.cover(runs), band, left, right, y0, y1, to_reference);
  }
  std::vector<Run> all;
  for (const Second& s : kept) all.push_back(s.run);
  glyphs.colon = colon_of(kept, covers.cover(all), band, left, tw, y1 - y0 + 1, to_reference);

  // The learned set, read as the reader reads it, must read every capture's last digit as the digit its
  // second was learned as, and the clock in step with the captures' times; each learned digit must read
  // at least one capture that shows it (a capture over a busy scene may defeat the reader with any
  // glyphs, so not every second need be read). Apart from the clock, a scene may offer the reader a
  // stray digit now and then, which the reader's need for two agreeing reads keeps out; so a read out of
  // step is let pass only alone and seldom.
  const std::size_t first_read = kept.front().run.first, end_read = kept.back().run.last;
  MemoryAssetFolder folder;
  for (auto& [path, bytes] : glyphs.files()) folder.add(path, bytes);
  const DigitTemplates templates = load_digit_templates(scale, folder);
  std::vector<Scanned> scanned;
  for (std::size_t f = first_read; f < end_read; ++f) {
    BandScan scan = scan_band(to_matrix(frames_[f].band), templates, scale);
    BandRead read = assemble(scan.candidates);
    scanned.push_back({std::move(scan), std::move(read)});
  }
  std::size_t digit_width = 0;
  for (const DigitTemplate& t : templates) digit_width = std::max(digit_width, t.image.cols);
  widen_colon(glyphs, scanned, digit_width, to_reference);
  MemoryAssetFolder colon_file;
  if (glyphs.colon) colon_file.add("glyphs/colon.png", encode_png(*glyphs.colon));
  const std::size_t colon_width = load_colon_width(scale, colon_file);
  struct Reading {
    std::size_t capture;
    long long key;
    int value;
    std::string digits;
  };
  std::vector<Reading> readings;
  std::map<long long, int> starts;
  // Each capture's second, as the turns were followed. The cut seconds at the ends taught nothing, and
  // where their turns fall is not known: they are not read, and a capture next to them may show them.
  std::vector<long long> key_of(frames_.size());
  for (const Second& s : kept)
    std::fill(key_of.begin() + static_cast<std::ptrdiff_t>(s.run.first),
              key_of.begin() + static_cast<std::ptrdiff_t>(s.run.last), s.key);
  // The last digit each capture reads, when it reads a legal clock the reader would keep.
  std::vector<int> last_digit(end_read - first_read, -1);
  for (std::size_t f = first_read; f < end_read; ++f) {
    const auto& [scan, read] = scanned[f - first_read];
    const std::optional<int> value = to_seconds(read.digits);
    if (value && check_run(to_matrix(frames_[f].band), templates, scale, scan, read, colon_width) ==
                     ClockRefusal::none)
      last_digit[f - first_read] = *value % 10;
  }
  // A capture near a turn may show the neighbouring second: the game drew the turn late, or the frame
  // captured late and carries an early time. So may each capture between it and the turn, within
  // LATE_TURN of it; every one of them that reads must show that neighbour.
  auto shows_neighbour = [&](std::size_t f, long long key, int step) {
    const int want = label_of(key + step, key_of_nine);
    for (std::size_t g = f;; g = step < 0 ? g - 1 : g + 1) {
      if (std::abs(times[g] - times[f]) > LATE_TURN) return false;
      const int d = last_digit[g - first_read];
      if (d >= 0 && d != want) return false;
      const std::size_t next = step < 0 ? g - 1 : g + 1;
      if (step < 0 ? g == first_read : next == end_read) return true;
      if (key_of[next] != key) return true;
    }
  };
  for (std::size_t f = first_read; f < end_read; ++f) {
    long long key = key_of[f];
    const auto& read = scanned[f - first_read].read;
    if (last_digit[f - first_read] < 0) continue;
    const int value = *to_seconds(read.digits);
    if (value % 10 != label_of(key, key_of_nine)) {
      if (shows_neighbour(f, key, -1))
        --key;
      else if (shows_neighbour(f, key, +1))
        ++key;
    }
    if (value % 10 != label_of(key, key_of_nine)) {
      return fail("the learned digits read " + read.digits + " at " + seconds_text(times[f] - t0) +
                  ", whose last digit is " + std::to_string(label_of(key, key_of_nine)));
    }
    readings.push_back({f, key, value, read.digits});
    ++starts[value + key];
  }
  if (readings.empty()) return fail("the learned digits read no capture of the clock");
  const long long start = std::max_element(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
  std::set<int> digits_read;
  std::size_t stray = 0;
  ClockSeen last_read;
  for (std::size_t r = 0; r < readings.size(); ++r) {
    const Reading& reading = readings[r];
    if (reading.value + reading.key == start) {
      digits_read.insert(reading.value % 10);
      last_read = {times[reading.capture], reading.value};
      continue;
    }
    const bool after_stray = r > 0 && readings[r - 1].capture + 1 == reading.capture &&
                             readings[r - 1].value + readings[r - 1].key != start;
    if (after_stray || 10 * ++stray > readings.size()) {
      return fail("the learned digits read " + reading.digits + " at " +
                  seconds_text(times[reading.capture] - t0) + ", out of step");
    }
  }
  for (int d = 0; d < 10; ++d) {
    if (glyphs.digits[static_cast<std::size_t>(d)] && !digits_read.count(d)) {
      return fail("the learned " + std::to_string(d) + " read no capture of the clock showing it");
    }
  }
  return ClockLearning{std::move(glyphs), {}, last_read};
}

}  // namespace quorvel
