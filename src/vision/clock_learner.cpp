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

// Per-pixel mean and spread (standard deviation) of a set of captures.
struct PixelStats {
  std::vector<double> mean, spread;
};

PixelStats stats_of(const std::vector<const GreyImage*>& images) {
  const std::size_t n = images.front()->pixels.size();
  PixelStats st{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  std::vector<double> sq(n, 0.0);
  for (const GreyImage* img : images) {
    const std::uint8_t* p = img->pixels.data();
    for (std::size_t i = 0; i < n; ++i) {
      st.mean[i] += p[i];
      sq[i] += static_cast<double>(p[i]) * p[i];
    }
  }
  const double k = 1.0 / static_cast<double>(images.size());
  for (std::size_t i = 0; i < n; ++i) {
    st.mean[i] *= k;
    st.spread[i] = std::sqrt(std::max(0.0, sq[i] * k - st.mean[i] * st.mean[i]));
  }
  return st;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

using Mask = std::vector<std::uint8_t>;

// Pixels that stay put over a second's captures while the scene behind them changes, and are brighter
// than the scene on average: where the clock's strokes may be.
Mask steady_bright(const PixelStats& st, double scene_mean, double scene_spread) {
  Mask m(st.mean.size(), 0);
  for (std::size_t i = 0; i < m.size(); ++i) {
    m[i] = st.spread[i] <= clock_learner::STROKE_SPREAD * scene_spread &&
           st.mean[i] >= scene_mean + 0.5 * scene_spread;
  }
  return m;
}

// The clock's strokes during one second: steady bright pixels at the strokes' own grey level. Lone pixels
// are the scene holding still by chance.
Mask stroke_mask(const PixelStats& st, int w, int h, double scene_mean, double scene_spread, double ink) {
  Mask raw = steady_bright(st, scene_mean, scene_spread);
  for (std::size_t i = 0; i < raw.size(); ++i)
    raw[i] = raw[i] && std::abs(st.mean[i] - ink) <= clock_learner::INK_RANGE;
  Mask out(raw.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      if (!raw[i]) continue;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h &&
              raw[static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) + static_cast<std::size_t>(nx)])
            ++neighbours;
        }
      out[i] = neighbours >= 2;
    }
  return out;
}

struct Second {
  long long key = 0;
  std::vector<std::size_t> frames;
  Mask strokes;
};

// Pixels of the column range [x0, x1] that are strokes in one mask and not in the other.
int differing(const Mask& a, const Mask& b, int w, int h, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      n += a[i] != b[i];
    }
  return n;
}

int count_in(const Mask& m, int w, int h, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
      n += m[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
  return n;
}

long long floor_key(double t) {
  return static_cast<long long>(std::floor(t));
}

int label_of(long long key, long long key_of_nine) {
  const long long d = (9 - (key - key_of_nine)) % 10;
  return static_cast<int>(d < 0 ? d + 10 : d);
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
    const Capture& first = frames_.front();
    if (game_height != game_height_ || region.width != first.region.width ||
        region.height != first.region.height) {
      refused_ = "the game area changed size while learning";
      return;
    }
    if (!(time > frames_.back().time)) {
      refused_ = "the captures are not in time order";
      return;
    }
  }
  if (region.width < 8 || region.height < 8 || game_height <= 0) {
    refused_ = "the clock region is empty";
    return;
  }
  game_height_ = game_height;
  frames_.push_back(Capture{to_grey(region), region, time});
}

ClockLearning ClockLearner::finish() const {
  using namespace clock_learner;
  if (!refused_.empty()) return fail(refused_);
  if (frames_.size() < 2) return fail("no captures of the clock");
  const int w = frames_.front().grey.width, h = frames_.front().grey.height;
  const double scale = game_height_ / clock_reader::REF_H;
  const double t0 = frames_.front().time;

  std::vector<const GreyImage*> all;
  for (const Capture& c : frames_) all.push_back(&c.grey);
  const PixelStats overall = stats_of(all);
  const double scene_spread = median(overall.spread);
  double scene_mean = 0;
  for (double v : overall.mean) scene_mean += v;
  scene_mean /= static_cast<double>(overall.mean.size());
  if (scene_spread < MIN_SCENE_SPREAD) {
    return fail("the scene behind the clock hardly changed; learn while moving through the map");
  }

  // The strokes' grey level: the commonest level of the steady bright pixels of every second (taken here
  // as runs of captures one second long, whichever way they fall).
  // A level held by the clock shows in every second; one held by a still scene only in some.
  std::array<long long, 32> levels{};
  for (std::size_t i = 0; i < frames_.size();) {
    std::vector<const GreyImage*> imgs;
    const double until = frames_[i].time + 1.0;
    for (; i < frames_.size() && frames_[i].time < until; ++i) imgs.push_back(&frames_[i].grey);
    if (imgs.size() < MIN_FRAMES_PER_SECOND) continue;
    const PixelStats st = stats_of(imgs);
    const Mask m = steady_bright(st, scene_mean, scene_spread);
    std::array<int, 32> here{};
    for (std::size_t p = 0; p < m.size(); ++p)
      if (m[p]) ++here[static_cast<std::size_t>(std::clamp(st.mean[p], 0.0, 255.0)) / 8];
    for (std::size_t b = 0; b < here.size(); ++b) levels[b] += here[b] >= 3;
  }
  const auto peak = std::max_element(levels.rbegin(), levels.rend()).base() - 1;
  if (*peak == 0) return fail("nothing held still in front of the changing scene (no clock in the captures)");
  const double ink = static_cast<double>(peak - levels.begin()) * 8.0 + 4.0;

  // Where the seconds turn is not known: try a turn just before each capture's place within a second and
  // keep the grouping whose seconds hold the most steady strokes (a wrong one mixes two digits).
  auto group = [&](double turn) {
    std::vector<Second> seconds;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const long long key = floor_key(frames_[i].time - t0 - turn);
      if (seconds.empty() || seconds.back().key != key) seconds.push_back(Second{key, {}, {}});
      seconds.back().frames.push_back(i);
    }
    return seconds;
  };
  auto strokes_of = [&](const std::vector<std::size_t>& idx) {
    std::vector<const GreyImage*> imgs;
    for (std::size_t i : idx) imgs.push_back(&frames_[i].grey);
    return stroke_mask(stats_of(imgs), w, h, scene_mean, scene_spread, ink);
  };
  std::set<long long> phases;
  for (const Capture& c : frames_) {
    const double f = (c.time - t0) - std::floor(c.time - t0);
    phases.insert(std::llround(f * 100.0));
  }
  std::vector<Second> seconds;
  long long best_score = -1;
  double phase = 0.0;
  for (const long long p : phases) {
    const double candidate_phase = static_cast<double>(p) / 100.0 - 0.001;
    std::vector<Second> candidate = group(candidate_phase);
    long long score = 0;
    for (Second& s : candidate) {
      if (s.frames.size() < MIN_FRAMES_PER_SECOND) continue;
      s.strokes = strokes_of(s.frames);
      score += std::count(s.strokes.begin(), s.strokes.end(), 1);
    }
    if (score > best_score) {
      best_score = score;
      seconds = std::move(candidate);
      phase = candidate_phase;
    }
  }

  // Seconds at the ends may be cut short; inside, every second needs its captures.
  std::vector<std::size_t> sizes;
  for (const Second& s : seconds) sizes.push_back(s.frames.size());
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
  const std::size_t full = std::max(MIN_FRAMES_PER_SECOND, sizes[sizes.size() / 2]);
  std::vector<Second> kept;
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    const bool end = i == 0 || i + 1 == seconds.size();
    if (seconds[i].frames.size() < (end ? full : MIN_FRAMES_PER_SECOND)) {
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
  const int min_strokes = std::max(12, static_cast<int>(std::lround(40 * scale * scale)));
  for (const Second& s : kept) {
    if (std::count(s.strokes.begin(), s.strokes.end(), 1) < min_strokes) {
      return fail("no clock strokes at " + seconds_text(frames_[s.frames.front()].time - t0) +
                  " (a hidden clock, or no clock in the captures)");
    }
  }

  // The last digit's cell: the columns that change at most turns of a second.
  const std::size_t turns = kept.size() - 1;
  std::vector<int> changed(static_cast<std::size_t>(w), 0);
  for (std::size_t b = 1; b < kept.size(); ++b)
    for (int x = 0; x < w; ++x)
      if (differing(kept[b - 1].strokes, kept[b].strokes, w, h, x, x) >= 2)
        ++changed[static_cast<std::size_t>(x)];
  // The run of such columns around the one that changes most, across gaps narrower than a stroke.
  const auto most = std::max_element(changed.begin(), changed.end());
  int left = -1, right = -1;
  auto often = [&](int x) {
    return 2 * static_cast<std::size_t>(changed[static_cast<std::size_t>(x)]) >= turns;
  };
  if (often(static_cast<int>(most - changed.begin()))) {
    const int gap = std::max(2, static_cast<int>(std::lround(2 * scale)));
    left = right = static_cast<int>(most - changed.begin());
    for (int x = left - 1, miss = 0; x >= 0 && miss <= gap; --x) miss = often(x) ? (left = x, 0) : miss + 1;
    for (int x = right + 1, miss = 0; x < w && miss <= gap; ++x) miss = often(x) ? (right = x, 0) : miss + 1;
  }
  if (left < 0) return fail("no digit changed every second (a paused clock, or not a clock)");
  if (right - left + 1 > w / 3) return fail("what changes every second is wider than a digit (not a clock)");
  // The cell's outer columns may change less often; take in columns beside it that carry strokes in a
  // quarter of the seconds.
  std::vector<std::size_t> inked(static_cast<std::size_t>(w), 0);
  for (const Second& s : kept)
    for (int x = 0; x < w; ++x)
      if (count_in(s.strokes, w, h, x, x) > 0) ++inked[static_cast<std::size_t>(x)];
  const int reach_out = std::max(1, static_cast<int>(std::lround(2 * scale)));
  for (int k = 0; k < reach_out && left > 0 && 4 * inked[static_cast<std::size_t>(left - 1)] >= kept.size();
       ++k)
    --left;
  for (int k = 0;
       k < reach_out && right + 1 < w && 4 * inked[static_cast<std::size_t>(right + 1)] >= kept.size(); ++k)
    ++right;
  std::vector<double> cell_counts;
  for (const Second& s : kept) cell_counts.push_back(count_in(s.strokes, w, h, left, right));
  const double cell_strokes = median(cell_counts);
  const int still = std::max(3, static_cast<int>(0.05 * cell_strokes));
  // Left of the cell the strokes' edges flicker a little at every turn; a change of the tens digit
  // stands far above that.
  std::vector<double> left_changes;
  for (std::size_t b = 1; b < kept.size(); ++b)
    left_changes.push_back(differing(kept[b - 1].strokes, kept[b].strokes, w, h, 0, left - 2));
  const int tens_change =
      std::max({6, static_cast<int>(0.25 * cell_strokes), static_cast<int>(3 * median(left_changes))});
  std::vector<std::size_t> tens_turns;
  for (std::size_t b = 1; b < kept.size(); ++b) {
    if (differing(kept[b - 1].strokes, kept[b].strokes, w, h, left, right) < still) {
      return fail("the clock stood still at " + seconds_text(frames_[kept[b].frames.front()].time - t0) +
                  " (a paused clock)");
    }
    if (differing(kept[b - 1].strokes, kept[b].strokes, w, h, 0, left - 2) >= tens_change)
      tens_turns.push_back(b);
  }
  if (tens_turns.empty())
    return fail("the tens digit never changed; learn over at least 11 s of the counting clock");
  for (std::size_t b : tens_turns) {
    if ((b - tens_turns.front()) % 10 != 0) return fail("the clock jumped (a room sync or a new match?)");
  }
  const long long key_of_nine = kept[tens_turns.front()].key;

  // Each digit's seconds must show one shape, and the shapes of neighbouring digits differ (checked above).
  std::map<int, std::vector<const Second*>> by_digit;
  for (const Second& s : kept) by_digit[label_of(s.key, key_of_nine)].push_back(&s);
  for (const auto& [digit, list] : by_digit)
    for (const Second* s : list)
      if (differing(list.front()->strokes, s->strokes, w, h, left, right) >
          std::max(still, static_cast<int>(0.2 * cell_strokes)))
        return fail("the clock jumped (the digit " + std::to_string(digit) + " took two shapes)");

  // The cell's rows, and a margin of the scene around the strokes.
  int top = h, bottom = -1;
  for (const Second& s : kept)
    for (int y = 0; y < h; ++y)
      for (int x = left; x <= right; ++x)
        if (s.strokes[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x)])
          top = std::min(top, y), bottom = std::max(bottom, y);
  const int margin = std::max(1, static_cast<int>(std::lround(scale)));
  const int x0 = std::max(0, left - margin), x1 = std::min(w - 1, right + margin);
  const int tw = x1 - x0 + 1;
  const auto [band_first, band_last_wanted] = band_rows(h);
  const int band_last = std::min(band_last_wanted, h - 1);
  // The reader looks for a glyph's top at a row predicted from its column; cut the glyph so that its top
  // is that row where it was learned, unless the strokes stand higher.
  const long long predicted =
      round_to_even(clock_reader::TILT_A * scale + clock_reader::TILT_B * (x0 + tw / 2.0)) + band_first;
  const int y0 = std::max(0, static_cast<int>(std::min<long long>(predicted, top - margin)));
  const int y1 = std::min(band_last, bottom + margin);
  if (y1 - y0 + 1 < 4) return fail("the digits do not fit the clock's band");

  LearnedGlyphs glyphs;
  const double to_reference = clock_reader::REF_H / game_height_;
  const int reach = std::max(1, static_cast<int>(std::lround(scale)));
  for (const auto& [digit, list] : by_digit) {
    std::vector<const GreyImage*> imgs;
    Mask strokes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (const Second* s : list) {
      for (std::size_t i : s->frames) imgs.push_back(&frames_[i].grey);
      for (std::size_t i = 0; i < strokes.size(); ++i) strokes[i] |= s->strokes[i];
    }
    const PixelStats st = stats_of(imgs);
    GreyImage glyph(tw, y1 - y0 + 1, 128);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Only pixels at or beside a stroke carry the glyph; elsewhere a still scene is chance.
        bool near = false;
        for (int dy = -reach; dy <= reach && !near; ++dy)
          for (int dx = -reach; dx <= reach && !near; ++dx) {
            const int nx = x + dx, ny = y + dy;
            near = nx >= left && nx <= right && ny >= 0 && ny < h &&
                   strokes[static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(nx)];
          }
        if (!near) continue;
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        double cover = strokes[i] ? 1.0 : std::clamp(1.0 - st.spread[i] / scene_spread, 0.0, 1.0);
        if (cover < 0.3) continue;
        const double v = st.mean[i] >= scene_mean ? 128.0 + 112.0 * cover : 128.0 - 128.0 * cover;
        glyph.at(x - x0, y - y0) = static_cast<std::uint8_t>(std::lround(v));
      }
    if (game_height_ != static_cast<int>(clock_reader::REF_H)) {
      glyph = resize(glyph, scaled_size(glyph.width, to_reference), scaled_size(glyph.height, to_reference),
                     Filter::lanczos);
    }
    glyphs.digits[static_cast<std::size_t>(digit)] = std::move(glyph);
  }

  // The learned set must read every capture as the clock it showed.
  MemoryAssetFolder folder;
  for (auto& [path, bytes] : glyphs.files()) folder.add(path, bytes);
  const DigitTemplates templates = load_digit_templates(scale, folder);
  std::optional<long long> start;
  for (const Capture& c : frames_) {
    const long long key = floor_key(c.time - t0 - phase);
    const BandRead read = decode_band(clock_band(c.region), templates, scale);
    const std::optional<int> value = to_seconds(read.digits);
    const std::string at = seconds_text(c.time - t0);
    if (!value) return fail("the learned digits read no clock at " + at);
    if (*value % 10 != label_of(key, key_of_nine)) {
      return fail("the learned digits read " + read.digits + " at " + at + ", whose last digit is " +
                  std::to_string(label_of(key, key_of_nine)));
    }
    if (!start) start = *value + key;
    if (*value + key != *start)
      return fail("the learned digits read " + read.digits + " at " + at + ", out of step");
  }
  return ClockLearning{std::move(glyphs), {}};
}

}  // namespace quorvel
