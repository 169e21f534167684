#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "assets/asset_folder.h"
#include "image/png.h"
#include "vision/clock_learner_stages.h"
#include "vision/clock_reader.h"
#include "vision/game_window.h"

// The check of a learned set: the reader, with it, must read the captures it was learned from as the
// clock they showed.

namespace quorvel::clock_learner {
namespace {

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

std::optional<int> digit_at(long long value, std::size_t place) {
  if (value < 0 || value > 60LL * clock_reader::MAX_MINUTES + 59) return std::nullopt;
  switch (place) {
    case 0:
      return static_cast<int>(value % 10);
    case 1:
      return static_cast<int>(value % 60 / 10);
    case 2:
      return static_cast<int>(value / 60 % 10);
    case 3:
      if (value >= 600) return static_cast<int>(value / 600);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Outcome<ClockLearning> checked(LearnedGlyphs glyphs, const std::vector<Second>& kept, long long key_of_nine,
                               const Captures& captures, Places* places) {
  const std::vector<double>& times = captures.times;
  const double scale = captures.scale;
  const double to_reference = captures.to_reference();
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
    BandScan scan = scan_band(to_matrix(*captures.images[f]), templates, scale);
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
  std::vector<long long> key_of(captures.size());
  for (const Second& s : kept)
    std::fill(key_of.begin() + static_cast<std::ptrdiff_t>(s.run.first),
              key_of.begin() + static_cast<std::ptrdiff_t>(s.run.last), s.key);
  // The last digit each capture reads, when it reads a legal clock the reader would keep.
  std::vector<int> last_digit(end_read - first_read, -1);
  for (std::size_t f = first_read; f < end_read; ++f) {
    const auto& [scan, read] = scanned[f - first_read];
    const std::optional<int> value = to_seconds(read.digits);
    if (value && check_run(to_matrix(*captures.images[f]), templates, scale, scan, read, colon_width) ==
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
      return Refused{"the learned digits read " + read.digits + " at " + captures.moment(f) +
                     ", whose last digit is " + std::to_string(label_of(key, key_of_nine))};
    }
    readings.push_back({f, key, value, read.digits});
    ++starts[value + key];
  }
  if (readings.empty()) return Refused{"the learned digits read no capture of the clock"};
  const long long start = std::max_element(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
  if (places) {
    // Each place's glyph as the reads in step place it, from the last digit's: the median over the reads.
    std::array<std::vector<double>, 4> dx, dy;
    for (const Reading& reading : readings) {
      if (reading.value + reading.key != start) continue;
      const std::vector<GlyphCandidate>& g = scanned[reading.capture - first_read].read.glyphs;
      for (std::size_t k = 0; k < g.size() && k < dx.size(); ++k) {
        const GlyphCandidate& at = g[g.size() - 1 - k];
        dx[k].push_back(static_cast<double>(at.x) - static_cast<double>(g.back().x));
        dy[k].push_back(static_cast<double>(at.dy - g.back().dy));
      }
    }
    places->start = start;
    for (std::size_t k = 0; k < dx.size(); ++k) {
      places->offset[k] = std::nullopt;
      if (!dx[k].empty())
        places->offset[k] = std::pair{static_cast<int>(std::lround(median(dx[k]))),
                                      static_cast<int>(std::lround(median(dy[k])))};
    }
  }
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
      return Refused{"the learned digits read " + reading.digits + " at " + captures.moment(reading.capture) +
                     ", out of step"};
    }
  }
  for (int d = 0; d < 10; ++d) {
    if (glyphs.digits[static_cast<std::size_t>(d)] && !digits_read.count(d)) {
      return Refused{"the learned " + std::to_string(d) + " read no capture of the clock showing it"};
    }
  }
  return ClockLearning{std::move(glyphs), {}, last_read};
}

}  // namespace quorvel::clock_learner
