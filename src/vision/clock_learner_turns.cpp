#include <algorithm>
#include <cmath>
#include <set>

#include "vision/clock_learner_stages.h"

// The seconds of the clock and where they turn.

namespace quorvel::clock_learner {
namespace {

long long floor_key(double t) {
  return static_cast<long long>(std::floor(t));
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
    if (inner.size() >= 2 * REACH + MIN_FRAMES_PER_SECOND) inner.first += REACH, inner.last -= REACH;
    core.push_back(shape_of(images, inner, band, scene, near_ink));
  }
  for (std::size_t b = 1; b < seconds.size(); ++b) {
    Second& before = seconds[b - 1];
    Second& after = seconds[b];
    const std::size_t turn = after.run.first;
    const std::size_t lo = std::max(before.run.first + MIN_FRAMES_PER_SECOND, turn - REACH);
    const std::size_t hi = std::min(after.run.last - MIN_FRAMES_PER_SECOND, turn + REACH);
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

}  // namespace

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

// Where the seconds turn is not known. Pixels that show the strokes' level in two captures in a row
// are the clock's strokes held from one to the next (a scene rarely sits at that level twice); between
// two captures across a turn the last digit's strokes change, so fewer are held. Where the scene holds
// still from one capture to the next, it holds at its bright places too, and a cut to another scene
// loses them; there what tells a turn is what changes at all, which is only the clock. The turn is
// placed just before the capture place within a second that loses the most.
double turn_place(const Captures& captures, const Scene& scene,
                  const std::vector<std::size_t>& pair_changes) {
  const std::vector<double>& times = captures.times;
  const std::vector<const GreyImage*>& images = captures.images;
  const double t0 = times.front();
  const double near_ink = scene.near_ink();
  const std::size_t pixels = images.front()->pixels.size();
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
  return turn;
}

Outcome<std::vector<Second>> counted_seconds(const Captures& captures, const Scene& scene,
                                             const std::vector<std::size_t>& pair_changes) {
  std::vector<Second> seconds = seconds_of(captures.times, turn_place(captures, scene, pair_changes));
  // Seconds at the ends may be cut short; inside, every second needs its captures.
  std::vector<double> sizes;
  for (const Second& s : seconds) sizes.push_back(static_cast<double>(s.run.size()));
  const auto full = std::max(MIN_FRAMES_PER_SECOND, static_cast<std::size_t>(median(sizes)));
  std::vector<Second> kept;
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    const bool end = i == 0 || i + 1 == seconds.size();
    if (seconds[i].run.size() < (end ? full : MIN_FRAMES_PER_SECOND)) {
      if (end) continue;
      return Refused{"too few captures a second (at least 2 are needed)"};
    }
    if (!kept.empty() && seconds[i].key != kept.back().key + 1) return Refused{"a gap in the captures"};
    kept.push_back(std::move(seconds[i]));
  }
  if (kept.size() < static_cast<std::size_t>(MIN_SECONDS)) {
    return Refused{"only " + std::to_string(kept.size()) +
                   " seconds of the counting clock; about 15 are needed"};
  }
  follow_turns(kept, captures.images, captures.band, scene, scene.near_ink(),
               static_cast<std::size_t>(std::max(4L, std::lround(4 * captures.scale))));
  return kept;
}

}  // namespace quorvel::clock_learner
