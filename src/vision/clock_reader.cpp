#include "vision/clock_reader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/clock.h"
#include "image/png.h"
#include "image/resample.h"
#include "vision/ncc.h"

namespace quorvel {
namespace {}  // namespace

DigitTemplates load_digit_templates(double scale, const AssetFolder& assets, std::string_view folder) {
  DigitTemplates templates;
  for (char d = '0'; d <= '9'; ++d) {
    const std::string name = std::string(folder) + "/" + d + ".png";
    const std::optional<std::string> bytes = assets.read(name);
    if (!bytes) continue;
    std::optional<GreyImage> grey = decode_grey(*bytes);
    if (!grey) throw std::runtime_error("cannot decode image " + name);
    if (scale != 1.0) {
      *grey =
          resize(*grey, scaled_size(grey->width, scale), scaled_size(grey->height, scale), Filter::lanczos);
    }
    templates.push_back({d, to_matrix(*grey)});
  }
  if (templates.empty()) throw std::runtime_error("no digit templates in " + std::string(folder));
  return templates;
}

std::vector<GlyphCandidate> glyph_candidates(const Matrix& band, const DigitTemplates& templates,
                                             double scale, double thresh) {
  const double a = clock_reader::TILT_A * scale;
  const double b = clock_reader::TILT_B;
  const auto rows = static_cast<long long>(band.rows);
  const NccImage image(band);
  std::vector<GlyphCandidate> candidates;
  for (const DigitTemplate& t : templates) {
    const NccTemplate prepared(t.image);
    if (prepared.uniform()) continue;
    const std::size_t th = t.image.rows, tw = t.image.cols;
    if (tw > band.cols || th > band.rows) continue;
    for (std::size_t x = 0; x + tw <= band.cols; ++x) {
      const long long p = round_half_even(a + b * (static_cast<double>(x) + static_cast<double>(tw) / 2.0));
      for (long long dy = p - clock_reader::DY_WIN; dy <= p + clock_reader::DY_WIN; ++dy) {
        if (dy < 0 || dy + static_cast<long long>(th) > rows) continue;
        const double score = image.score(prepared, static_cast<std::size_t>(dy), x);
        if (score >= thresh) candidates.push_back({score, x, tw, t.digit});
      }
    }
  }
  return candidates;
}

BandRead assemble(std::vector<GlyphCandidate> candidates) {
  if (candidates.empty()) return {};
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
    if (total[i] > total[end]) end = i;
  }
  std::vector<std::size_t> chain;
  for (auto i = static_cast<std::ptrdiff_t>(end); i >= 0; i = predecessor[static_cast<std::size_t>(i)]) {
    chain.push_back(static_cast<std::size_t>(i));
  }
  std::reverse(chain.begin(), chain.end());
  BandRead read;
  double sum = 0;
  for (const std::size_t i : chain) {
    read.digits.push_back(candidates[i].digit);
    sum += candidates[i].score;
  }
  read.score = sum / static_cast<double>(chain.size());
  return read;
}

BandRead decode_band(const Matrix& band, const DigitTemplates& templates, double scale, double thresh) {
  return assemble(glyph_candidates(band, templates, scale, thresh));
}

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

ClockReader::ClockReader(const AssetFolder& assets, const Screen& screen, std::string glyph_folder,
                         int agree_needed, double tolerance)
    : assets_(assets),
      screen_(screen),
      glyph_folder_(std::move(glyph_folder)),
      agree_needed_(agree_needed),
      tolerance_(tolerance) {}

const DigitTemplates& ClockReader::templates_for(int game_height) {
  const double scale = static_cast<double>(game_height) / clock_reader::REF_H;
  const double cached = cached_scale_.value_or(0.0);
  if (!cached_scale_ || std::abs(scale - cached) > 0.000001) {
    cached_templates_ = load_digit_templates(scale, assets_, glyph_folder_);
    cached_scale_ = scale;
  }
  return cached_templates_;
}

BandRead ClockReader::decode_region(const RgbaImage& region, int game_height) {
  const DigitTemplates& templates = templates_for(game_height);
  return decode_band(clock_band(region), templates, static_cast<double>(game_height) / clock_reader::REF_H);
}

ClockRead ClockReader::read_once(std::optional<GameWindow> window) {
  if (!window) window = screen_.find_game_window();
  if (!window) return {};
  const GameArea area = game_area(*window);
  const DigitTemplates& templates = templates_for(area.gh);
  const double scale = static_cast<double>(area.gh) / clock_reader::REF_H;
  const PixelBox box = capture_box(area, clock_reader::ROI_FRAC);
  RgbaImage region;
  try {
    region = screen_.capture_rect(box.left, box.top, box.right, box.bottom);
  } catch (const std::exception&) {
    return {};
  }
  const BandRead read = decode_band(clock_band(region), templates, scale);
  return {to_seconds(read.digits), read.score};
}

std::optional<int> ClockReader::poll(std::optional<double> now) {
  const double t = now ? *now : wall_seconds();
  const ClockRead read = read_once();
  if (!read.value) {
    history_.clear();
    return std::nullopt;
  }
  history_.emplace_back(t, *read.value);
  if (history_.size() > clock_reader::CLOCK_HISTORY)
    history_.erase(history_.begin(), history_.end() - clock_reader::CLOCK_HISTORY);
  if (history_.size() < static_cast<std::size_t>(agree_needed_)) return std::nullopt;
  for (std::size_t i = 0; i + 1 < history_.size(); ++i) {
    const auto [t0, s0] = history_[i];
    const auto [t1, s1] = history_[i + 1];
    const double expected = static_cast<double>(s0) - (t1 - t0);
    if (std::abs(static_cast<double>(s1) - expected) > tolerance_) {
      history_.erase(history_.begin(), history_.end() - 1);
      return std::nullopt;
    }
  }
  return read.value;
}

}  // namespace quorvel
