/*
 * Turns a screen region into the seconds a game clock shows, and returns a value from polling only
 * once successive reads agree with the passing of time. A region is cut to a grey band, digit
 * templates are matched along a slanted line in it, and the best chain of matches that do not
 * overlap becomes the digits. Those digits must then form a valid time and pass the spacing and
 * missing-digit checks. Polling adds state: the place of the last agreed run and a short history,
 * both used to test the next read. Templates are cached for one game height, and a new height
 * reloads them and drops the place.
 */
#include "vision/clock_reader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/clock.h"
#include "image/png.h"
#include "image/resample.h"
#include "vision/ncc.h"

namespace quorvel {
// A digit without a file is left out and can then never be matched, while a file that does not
// decode throws, as does a folder with no digit at all. Callers may therefore count on at least
// one template.
DigitTemplates load_digit_templates(double scale, const AssetFolder& assets, std::string_view folder) {
  DigitTemplates templates;
  for (char d = '0'; d <= '9'; ++d) {
    const std::string name = std::string(folder) + "/" + d + ".png";
    const std::optional<std::string> bytes = assets.read(name);
    if (!bytes) continue;
    std::optional<GreyImage> grey = decode_grey(*bytes);
    if (!grey) throw std::runtime_error("cannot decode image " + name);
    // At scale 1.0 the pixels are used as stored, without a pass through the resampling filter.
    if (scale != 1.0) {
      *grey =
          resize(*grey, scaled_size(grey->width, scale), scaled_size(grey->height, scale), Filter::lanczos);
    }
    templates.push_back({d, to_matrix(*grey)});
  }
  if (templates.empty()) throw std::runtime_error("no digit templates in " + std::string(folder));
  return templates;
}

// A missing or undecodable colon file gives 0 instead of throwing. In check_run the room for the
// colon's gap then falls back to the widest digit's width.
std::size_t load_colon_width(double scale, const AssetFolder& assets, std::string_view folder) {
  const std::optional<std::string> bytes = assets.read(std::string(folder) + "/colon.png");
  if (!bytes) return 0;
  const std::optional<GreyImage> colon = decode_grey(*bytes);
  if (!colon) return 0;
  return static_cast<std::size_t>(scale == 1.0 ? colon->width : scaled_size(colon->width, scale));
}

// The result keeps the order of the templates, one entry for each, because scan_band pairs the two
// lists by index.
std::vector<NccTemplate> prepare(const DigitTemplates& templates) {
  std::vector<NccTemplate> prepared;
  prepared.reserve(templates.size());
  for (const DigitTemplate& t : templates) prepared.emplace_back(t.image);
  return prepared;
}

// Prepares the templates anew at each call; read_region passes its cached set to the other
// overload instead.
BandScan scan_band(const Matrix& band, const DigitTemplates& templates, double scale, double thresh) {
  return scan_band(band, templates, prepare(templates), scale, thresh);
}

// Slides each template over the left edges where it fits, trying the rows within DY_WIN of the
// slanted line. It gives two results: candidates holds each placement that reaches the threshold,
// so one glyph usually yields several, and best holds each column's top score even below the
// threshold, which check_run needs to find faint digits. A column where nothing was scored keeps
// -1.
BandScan scan_band(const Matrix& band, const DigitTemplates& templates,
                   const std::vector<NccTemplate>& prepared, double scale, double thresh) {
  // Only the line's offset is in pixels and grows with the scale; its slope is rows per column and
  // stays the same.
  const double a = clock_reader::TILT_A * scale;
  const double b = clock_reader::TILT_B;
  const auto rows = static_cast<long long>(band.rows);
  const NccImage image(band);
  BandScan scan;
  scan.best.assign(band.cols, -1.0);
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const DigitTemplate& t = templates[i];
    const NccTemplate& ready = prepared[i];
    // A template of one flat level has no variance to correlate with, so it can give no score.
    if (ready.uniform()) continue;
    const std::size_t th = t.image.rows, tw = t.image.cols;
    if (tw > band.cols || th > band.rows) continue;
    for (std::size_t x = 0; x + tw <= band.cols; ++x) {
      // The line is taken at the glyph's centre, not its left edge: a template 20 wide at x = 30
      // is looked for at row a + 40 * b, rounded.
      const long long p = round_half_even(a + b * (static_cast<double>(x) + static_cast<double>(tw) / 2.0));
      for (long long dy = p - clock_reader::DY_WIN; dy <= p + clock_reader::DY_WIN; ++dy) {
        // Near the band's top and bottom part of the row window falls outside; only whole
        // placements are scored, which also keeps dy at 0 or more for the casts that follow.
        if (dy < 0 || dy + static_cast<long long>(th) > rows) continue;
        const double score = image.score(ready, static_cast<std::size_t>(dy), x);
        scan.best[x] = std::max(scan.best[x], score);
        if (score >= thresh) scan.candidates.push_back({score, x, tw, t.digit, dy});
      }
    }
  }
  return scan;
}

std::vector<GlyphCandidate> glyph_candidates(const Matrix& band, const DigitTemplates& templates,
                                             double scale, double thresh) {
  return scan_band(band, templates, scale, thresh).candidates;
}

// Picks the chain of glyphs that do not overlap with the highest sum of scores. With glyphs 10
// wide at x = 0, 4 and 12 scoring 0.9, 0.95 and 0.8, the third can follow the first (10 <= 12) but
// not the second (14 > 12). The sum 1.7 beats 0.95 alone, so the first and third are kept and the
// read's score is their mean, 0.85.
BandRead assemble(std::vector<GlyphCandidate> candidates) {
  if (candidates.empty()) return {};
  // The search below looks for predecessors only at lower indices, so the candidates must be
  // ordered by x. The stable sort keeps scan order among equal x, which makes the outcome of ties
  // repeatable.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const GlyphCandidate& l, const GlyphCandidate& r) { return l.x < r.x; });
  const std::size_t k = candidates.size();
  std::vector<double> total(k);
  std::vector<std::ptrdiff_t> predecessor(k, -1);
  std::size_t end = 0;
  for (std::size_t i = 0; i < k; ++i) {
    total[i] = candidates[i].score;
    for (std::size_t j = 0; j < i; ++j) {
      if (candidates[j].x + candidates[j].tw <= candidates[i].x &&
          total[j] + candidates[i].score > total[i]) {
        total[i] = total[j] + candidates[i].score;
        predecessor[i] = static_cast<std::ptrdiff_t>(j);
      }
    }
    // The strict comparison keeps the leftmost ending when two chains have equal sums.
    if (total[i] > total[end]) end = i;
  }
  std::vector<std::size_t> chain;
  // Predecessors lead from the last glyph back to the first, where -1 ends the walk, so the chain
  // comes out right to left and is reversed.
  for (auto i = static_cast<std::ptrdiff_t>(end); i >= 0; i = predecessor[static_cast<std::size_t>(i)]) {
    chain.push_back(static_cast<std::size_t>(i));
  }
  std::reverse(chain.begin(), chain.end());
  BandRead read;
  double sum = 0;
  for (const std::size_t i : chain) {
    read.digits.push_back(candidates[i].digit);
    read.glyphs.push_back(candidates[i]);
    sum += candidates[i].score;
  }
  read.score = sum / static_cast<double>(chain.size());
  return read;
}

BandRead decode_band(const Matrix& band, const DigitTemplates& templates, double scale, double thresh) {
  return assemble(glyph_candidates(band, templates, scale, thresh));
}

// The switch has no default, so a compiler can warn when a new refusal lacks its text; the
// question mark is for a value outside the enumerators.
std::string_view refusal_text(ClockRefusal refusal) {
  switch (refusal) {
    case ClockRefusal::none:
      return "";
    case ClockRefusal::no_digits:
      return "no digits";
    case ClockRefusal::not_a_clock:
      return "not a clock";
    case ClockRefusal::uneven_spacing:
      return "uneven spacing";
    case ClockRefusal::partial_run:
      return "partial run";
    case ClockRefusal::washed_out:
      return "washed out";
    case ClockRefusal::fewer_digits:
      return "fewer digits";
    case ClockRefusal::off_place:
      return "off place";
  }
  return "?";
}

namespace {

std::size_t widest(const DigitTemplates& templates) {
  std::size_t w = 0;
  for (const DigitTemplate& t : templates) w = std::max(w, t.image.cols);
  return w;
}
std::size_t tallest(const DigitTemplates& templates) {
  std::size_t h = 0;
  for (const DigitTemplate& t : templates) h = std::max(h, t.image.rows);
  return h;
}

// Columns [from, to] of the band where a glyph's left edge may stand, clipped to the band; empty when
// the range lies wholly outside.
struct Columns {
  // The defaults form an empty range, since from is greater than to.
  long long from = 0, to = -1;
};
// The last left edge still leaves room for a glyph tw wide. With 100 columns and tw = 20, the
// range 90 to 110 becomes 90 to 80, which is empty. The sizes are made signed before the
// subtraction, so a glyph wider than the band gives a negative end and not a huge one.
Columns clip(long long from, long long to, std::size_t cols, std::size_t tw) {
  return {std::max(from, 0LL), std::min(to, static_cast<long long>(cols) - static_cast<long long>(tw))};
}

// An empty range gives -1, the same as columns where no template was scored.
double best_in(const BandScan& scan, Columns c) {
  double best = -1.0;
  for (long long x = c.from; x <= c.to; ++x) best = std::max(best, scan.best[static_cast<std::size_t>(x)]);
  return best;
}

// The mean of the stroke pixels (where the template is brighter than its mean) and of the rest, over
// the run's glyphs as placed.
std::pair<double, double> ink_and_ground(const Matrix& band, const DigitTemplates& templates,
                                         const BandRead& read) {
  // Pixels are pooled over all the glyphs before averaging, so a larger glyph weighs more than a
  // small one.
  double ink = 0, ground = 0;
  std::size_t n_ink = 0, n_ground = 0;
  for (const GlyphCandidate& g : read.glyphs) {
    const auto t = std::find_if(templates.begin(), templates.end(),
                                [&](const DigitTemplate& d) { return d.digit == g.digit; });
    if (t == templates.end()) continue;
    const Matrix& m = t->image;
    double mean = 0;
    for (const double v : m.values) mean += v;
    mean /= static_cast<double>(m.values.size());
    for (std::size_t r = 0; r < m.rows; ++r) {
      for (std::size_t c = 0; c < m.cols; ++c) {
        const double v = band.at(static_cast<std::size_t>(g.dy) + r, g.x + c);
        if (m.at(r, c) > mean) {
          ink += v;
          ++n_ink;
        } else {
          ground += v;
          ++n_ground;
        }
      }
    }
  }
  // A group without pixels gives 0 instead of a division by zero.
  return {n_ink ? ink / static_cast<double>(n_ink) : 0.0,
          n_ground ? ground / static_cast<double>(n_ground) : 0.0};
}

// The brightest mean of a glyph-sized box, at the row the slant predicts, over the given left edges.
double brightest_box(const Matrix& band, double scale, Columns c, std::size_t tw, std::size_t th) {
  // Stays at -1 for an empty range. The caller must clip the range with the same tw, or the box
  // would run past the last column.
  double best = -1.0;
  const auto rows = static_cast<long long>(band.rows);
  for (long long x = c.from; x <= c.to; ++x) {
    const long long p =
        round_half_even(clock_reader::TILT_A * scale +
                        clock_reader::TILT_B * (static_cast<double>(x) + static_cast<double>(tw) / 2.0));
    // The inner max keeps the clamp's bounds in order when the band is lower than a glyph; the box
    // is then cut at the band's last row and averaged over the rows it has.
    const long long top = std::clamp(p, 0LL, std::max(0LL, rows - static_cast<long long>(th)));
    const long long bottom = std::min(rows, top + static_cast<long long>(th));
    double sum = 0;
    for (long long r = top; r < bottom; ++r)
      for (std::size_t k = 0; k < tw; ++k)
        sum += band.at(static_cast<std::size_t>(r), static_cast<std::size_t>(x) + k);
    best = std::max(best, sum / static_cast<double>((bottom - top) * static_cast<long long>(tw)));
  }
  return best;
}

}  // namespace

// Decides whether a run is a whole clock or what is left of one. Spacing is tested first, on the
// glyphs alone; then, for runs of two or three digits, the places where a further digit would
// stand are searched for its trace or for glare that could hide it. Any doubt refuses the read,
// and the first reason found is returned.
ClockRefusal check_run(const Matrix& band, const DigitTemplates& templates, double scale,
                       const BandScan& scan, const BandRead& read, std::size_t colon_width) {
  const std::vector<GlyphCandidate>& g = read.glyphs;
  const std::size_t n = g.size();
  if (n < 2 || templates.empty()) return ClockRefusal::not_a_clock;
  const auto tw = static_cast<long long>(widest(templates));
  // Gaps between neighbours; the colon's stands before the last two digits.
  std::vector<long long> gap;
  // With four digits, gap 1 of gaps 0 to 2 is the colon's; with three digits it is gap 0.
  for (std::size_t i = 0; i + 1 < n; ++i)
    gap.push_back(static_cast<long long>(g[i + 1].x) - static_cast<long long>(g[i].x + g[i].tw));
  long long pair_gap = 0;
  for (std::size_t i = 0; i < gap.size(); ++i) {
    // Written as a sum because n - 3 would wrap for a two-digit run, which has no colon's gap to
    // skip.
    if (i + 3 == n) continue;
    if (2 * gap[i] >= tw) return ClockRefusal::uneven_spacing;
    pair_gap = std::max(pair_gap, gap[i]);
  }
  const long long slack = std::max(2LL, tw / 8);
  // The colon's gap stays under a digit's width, or under the room the colon file gives it: a digit lost
  // beside the colon widens the gap by a whole digit and more, past either.
  const long long room = std::max(tw, std::min(static_cast<long long>(colon_width) + slack, tw + tw / 2));
  // The colon's gap must also exceed the widest gap between paired digits by the slack. For tw =
  // 24 and a colon 30 wide, slack is 3 and room is 33, so with a pair gap of 4 the colon's gap may
  // be 7 to 32.
  if (n >= 3) {
    const long long colon = gap[n - 3];
    if (colon >= room || colon < pair_gap + slack) return ClockRefusal::uneven_spacing;
  }
  // Four digits are the longest run to_seconds accepts, so no digit can be missing.
  if (n >= 4) return ClockRefusal::none;
  // Where a digit the run lacks would stand: a minutes digit before m:ss; before or after a two-digit
  // run, anywhere up to a colon's gap away.
  const auto left = static_cast<long long>(g.front().x);
  const auto right = static_cast<long long>(g.back().x + g.back().tw);
  std::vector<Columns> slots;
  if (n == 3) {
    // For tw = 20 and a run starting at 60, the left edges 30 to 40 are searched: a lost digit
    // there would end between 50 and 60, at most half a digit away from the run.
    slots.push_back(clip(left - tw - tw / 2, left - tw, band.cols, static_cast<std::size_t>(tw)));
  } else {
    // Two digits may be the seconds, with the minutes lost beyond the colon, or the front of a
    // longer run, so both sides are searched.
    slots.push_back(clip(left - tw - room, left - tw, band.cols, static_cast<std::size_t>(tw)));
    slots.push_back(clip(right, right + tw, band.cols, static_cast<std::size_t>(tw)));
  }
  // A place of glare keeps only a glyph's faint trace; before m:ss only a place brighter than the
  // strokes themselves counts as washed out by itself, so that an ordinary bright scene beside the
  // minutes keeps its reads.
  const double washed = n == 2 ? clock_reader::WASHED_OUT : clock_reader::WASHED_OUT_BEFORE_MINUTES;
  const auto [ink, ground] = ink_and_ground(band, templates, read);
  const double contrast = ink - ground;
  for (const Columns& c : slots) {
    // A slot wholly outside the band offers nothing to judge and does not count against the run.
    if (c.to < c.from) continue;
    const double evidence = best_in(scan, c);
    if (evidence >= clock_reader::SLOT_EVIDENCE) return ClockRefusal::partial_run;
    const double box = brightest_box(band, scale, c, static_cast<std::size_t>(tw), tallest(templates));
    // The share of the strokes' contrast left between them and the slot's brightest box: with ink
    // 200, ground 80 and a box of 170 it is 30 / 120 = 0.25. It reaches 0 when the box is as
    // bright as the strokes, and goes below 0 past that.
    const double visible = contrast > 0 ? (ink - box) / contrast : 0.0;
    // A faint score counts only where glare could have weakened it. This test must come before the
    // next one, which for two digits has the same brightness limit and would otherwise take all
    // these cases as washed out.
    if (visible < clock_reader::WASHED_OUT && evidence >= clock_reader::FAINT_EVIDENCE)
      return ClockRefusal::partial_run;
    if (visible < washed) return ClockRefusal::washed_out;
  }
  return ClockRefusal::none;
}

// The last two digits are the seconds and what precedes them the minutes: 1234 gives 12 * 60 + 34
// = 754, and 59 gives 59 with no minutes. 975 gives nothing, as 75 is no count of seconds. The
// length is checked first, so the index size - 2 cannot wrap.
std::optional<int> to_seconds(std::string_view digits) {
  if (digits.size() < 2 || digits.size() > 4) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int minutes = 0;
  for (std::size_t i = 0; i + 2 < digits.size(); ++i) minutes = minutes * 10 + (digits[i] - '0');
  const int seconds = (digits[digits.size() - 2] - '0') * 10 + (digits.back() - '0');
  if (seconds > 59 || minutes > clock_reader::MAX_MINUTES) return std::nullopt;
  return minutes * 60 + seconds;
}

std::pair<int, int> band_rows(int h) {
  return {static_cast<int>(std::trunc(clock_reader::BAND_FRAC[0] * h)),
          static_cast<int>(std::trunc(clock_reader::BAND_FRAC[1] * h))};
}

// The second row from band_rows is inclusive, hence the + 1, and is held to the image's last row.
// A region without rows gives an empty band.
Matrix clock_band(const RgbaImage& region) {
  const GreyImage grey = to_grey(region);
  const auto [first, last_wanted] = band_rows(grey.height);
  const int last = std::min(last_wanted, grey.height - 1);
  const int n = std::max(0, last - first + 1);
  Matrix band(static_cast<std::size_t>(n), static_cast<std::size_t>(grey.width));
  for (int r = 0; r < n; ++r) {
    const std::uint8_t* src = grey.row(first + r);
    for (int c = 0; c < grey.width; ++c)
      band.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c)) = src[c];
  }
  return band;
}

// No templates are loaded here, so a folder without digits throws at the first read and not at
// construction.
ClockReader::ClockReader(const AssetFolder& assets, const Screen& screen, std::string glyph_folder,
                         int agree_needed, double tolerance)
    : assets_(assets),
      screen_(screen),
      glyph_folder_(std::move(glyph_folder)),
      agree_needed_(agree_needed),
      tolerance_(tolerance) {}

// The returned reference is to the cache, whose contents change when a call with another height
// reloads it.
const DigitTemplates& ClockReader::templates_for(int game_height) {
  const double scale = static_cast<double>(game_height) / clock_reader::REF_H;
  const double cached = cached_scale_.value_or(0.0);
  if (!cached_scale_ || std::abs(scale - cached) > 0.000001) {
    cached_templates_ = load_digit_templates(scale, assets_, glyph_folder_);
    prepared_ = prepare(cached_templates_);
    colon_width_ = load_colon_width(scale, assets_, glyph_folder_);
    // Set only after the loads, so that a load that throws is tried again at the next call.
    cached_scale_ = scale;
    glyph_width_ = widest(cached_templates_);
    place_.reset();  // the run's place was in pixels of the old height
  }
  return cached_templates_;
}

// Gives the assembled run as it stands, without the checks of read_region and without touching the
// history.
BandRead ClockReader::decode_region(const RgbaImage& region, int game_height) {
  const DigitTemplates& templates = templates_for(game_height);
  return decode_band(clock_band(region), templates, static_cast<double>(game_height) / clock_reader::REF_H);
}

ClockRead ClockReader::read_region(const RgbaImage& region, int game_height) {
  const DigitTemplates& templates = templates_for(game_height);
  const double scale = static_cast<double>(game_height) / clock_reader::REF_H;
  const Matrix band = clock_band(region);
  const BandScan scan = scan_band(band, templates, prepared_, scale);
  ClockRead read;
  read.band = assemble(scan.candidates);
  read.score = read.band.score;
  if (read.band.digits.empty()) return read;
  const std::optional<int> value = to_seconds(read.band.digits);
  read.refusal =
      value ? check_run(band, templates, scale, scan, read.band, colon_width_) : ClockRefusal::not_a_clock;
  // The value is set only when no check refused, so callers can test it alone; the band and score
  // stay filled in for a refused run.
  if (read.refusal == ClockRefusal::none) read.value = value;
  return read;
}

ClockRead ClockReader::read_once(std::optional<GameWindow> window) {
  if (!window) window = screen_.find_game_window();
  if (!window) return {};
  const GameArea area = game_area(*window);
  (void)templates_for(area.gh);
  const PixelBox box = capture_box(area, clock_reader::ROI_FRAC);
  RgbaImage region;
  // Only the capture is guarded: a failed one counts as an empty read, while templates that cannot
  // be loaded throw to the caller.
  try {
    region = screen_.capture_rect(box.left, box.top, box.right, box.bottom);
  } catch (const std::exception&) {
    return {};
  }
  return read_region(region, area.gh);
}

// Compares a run with the last agreed one; before there is one, any run passes.
ClockRefusal ClockReader::check_place(const BandRead& band, double now) const {
  if (!place_ || band.glyphs.empty()) return ClockRefusal::none;
  const std::size_t count = band.glyphs.size();
  // A countdown loses a digit only as it passes 10:00 (four digits to three) or, if the game drops the
  // zero minutes, 1:00; elsewhere fewer digits than a moment ago means digits were lost.
  const double expected = place_->value - (now - place_->time);
  const double boundary = place_->count >= 4 ? 600.0 : 60.0;
  // With four digits agreed at 615, a tolerance of 1 and 3 seconds gone, 612 is expected, so three
  // digits are refused. After 15 seconds 600 is expected, below 601, and three digits pass.
  if (count < place_->count && expected >= boundary + tolerance_) return ClockRefusal::fewer_digits;
  // However the game aligns its clock, a run of as many digits sits where it sat, and a shorter one
  // within it; a longer one is a new match's clock.
  const auto slack = static_cast<long long>(glyph_width_ / 2);
  const auto left = static_cast<long long>(band.glyphs.front().x);
  const auto right = static_cast<long long>(band.glyphs.back().x + band.glyphs.back().tw);
  const auto was_left = static_cast<long long>(place_->left),
             was_right = static_cast<long long>(place_->right);
  // Both edges are compared: with glyphs 20 wide the slack is 10, so a run that moved from 40..120
  // to 52..132 is refused.
  if (count == place_->count && (std::abs(left - was_left) > slack || std::abs(right - was_right) > slack))
    return ClockRefusal::off_place;
  if (count < place_->count && (left < was_left - slack || right > was_right + slack))
    return ClockRefusal::off_place;
  return ClockRefusal::none;
}

std::optional<int> ClockReader::poll(std::optional<double> now) {
  // The time is taken before the read, so the time spent matching does not shift it.
  const double t = now ? *now : wall_seconds();
  return corroborate(read_once(), t);
}

// The time given must come from the same clock as that of earlier polls, because corroborate
// compares them.
std::optional<int> ClockReader::poll_region(const RgbaImage& region, int game_height,
                                            std::optional<double> now) {
  const double t = now ? *now : wall_seconds();
  return corroborate(read_region(region, game_height), t);
}

// Accepts a value once enough consecutive polls fall in step with time. A poll without a value
// clears the history, so agreement must start over, but the agreed place outlives it and keeps
// testing later runs.
std::optional<int> ClockReader::corroborate(ClockRead read, double t) {
  if (read.value) {
    read.refusal = check_place(read.band, t);
    if (read.refusal != ClockRefusal::none) read.value.reset();
  }
  last_refusal_ = read.refusal;
  if (!read.value) {
    // Only polls without digits count towards forgetting the place; any other refusal means
    // something is still in view and restarts the count.
    if (read.refusal == ClockRefusal::no_digits && ++empty_polls_ >= clock_reader::FORGET_AFTER_EMPTY)
      place_.reset();
    if (read.refusal != ClockRefusal::no_digits) empty_polls_ = 0;
    history_.clear();
    return std::nullopt;
  }
  empty_polls_ = 0;
  history_.emplace_back(t, *read.value);
  if (history_.size() > clock_reader::CLOCK_HISTORY)
    history_.erase(history_.begin(), history_.end() - clock_reader::CLOCK_HISTORY);
  // The number needed must not exceed CLOCK_HISTORY, since the history is cut to that length and
  // could never reach it.
  if (history_.size() < static_cast<std::size_t>(agree_needed_)) return std::nullopt;
  // Each neighbouring pair in the history must agree, not just the newest: 300 at time 10 followed
  // by 298 at time 12 differs from the expected 298 by 0.
  for (std::size_t i = 0; i + 1 < history_.size(); ++i) {
    const auto [t0, s0] = history_[i];
    const auto [t1, s1] = history_[i + 1];
    const double expected = static_cast<double>(s0) - (t1 - t0);
    if (std::abs(static_cast<double>(s1) - expected) > tolerance_) {
      // The newest read is kept as the start of a new history, since it may be the first of a
      // clock that was reset.
      history_.erase(history_.begin(), history_.end() - 1);
      return std::nullopt;
    }
  }
  // The place is recorded only from an agreed run, so a single misread cannot become the measure
  // for later ones.
  place_ = RunPlace{read.band.glyphs.size(), read.band.glyphs.front().x,
                    read.band.glyphs.back().x + read.band.glyphs.back().tw, *read.value, t};
  return read.value;
}

}  // namespace quorvel
