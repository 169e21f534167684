#include "vision/banner_learner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "assets/asset_folder.h"
#include "image/png.h"

namespace quorvel {
namespace {

using namespace banner_learner;

std::string score_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

int gap(std::uint8_t a, std::uint8_t b) {
  return std::abs(static_cast<int>(a) - static_cast<int>(b));
}

// Whether pixel i differs by DIFF_MIN from every capture before the banner.
bool new_pixel(const GreyImage& g, const std::vector<GreyImage>& before, std::size_t i) {
  for (const GreyImage& b : before) {
    if (gap(g.pixels[i], b.pixels[i]) < DIFF_MIN) return false;
  }
  return true;
}

// The banner's pixels: those that differ from every capture before it in each settled capture and vary
// by at most SPREAD_MAX over them.
std::vector<std::uint8_t> banner_mask(const std::vector<const GreyImage*>& settled,
                                      const std::vector<GreyImage>& before) {
  const std::size_t n = settled.front()->pixels.size();
  std::vector<std::uint8_t> mask(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t lo = 255, hi = 0;
    bool differs = true;
    for (const GreyImage* g : settled) {
      lo = std::min(lo, g->pixels[i]);
      hi = std::max(hi, g->pixels[i]);
      differs = differs && new_pixel(*g, before, i);
    }
    mask[i] = differs && hi - lo <= SPREAD_MAX;
  }
  return mask;
}

// The box of the rows and columns of which at least LINE_SHARE belongs to the mask; empty when none.
PixelBox mask_box(const std::vector<std::uint8_t>& mask, int w, int h) {
  std::vector<int> cols(static_cast<std::size_t>(w), 0), rows(static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]) {
        ++cols[static_cast<std::size_t>(x)];
        ++rows[static_cast<std::size_t>(y)];
      }
    }
  }
  const auto span = [](const std::vector<int>& counts, double need) {
    int first = -1, last = -1;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] > 0 && counts[i] >= need) {
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
      }
    }
    return std::pair{first, last + 1};
  };
  const auto [x0, x1] = span(cols, LINE_SHARE * h);
  const auto [y0, y1] = span(rows, LINE_SHARE * w);
  if (x0 < 0 || y0 < 0) return {};
  return {x0, y0, x1, y1};
}

GreyImage mean_crop(const std::vector<const GreyImage*>& images, const PixelBox& box) {
  GreyImage out(box.width(), box.height());
  for (int y = 0; y < box.height(); ++y) {
    for (int x = 0; x < box.width(); ++x) {
      int sum = 0;
      for (const GreyImage* g : images) sum += g->at(box.left + x, box.top + y);
      const int n = static_cast<int>(images.size());
      out.at(x, y) = static_cast<std::uint8_t>((sum + n / 2) / n);
    }
  }
  return out;
}

// The detector's decision over a capture with a set of templates.
Detection decide(const RgbaImage& capture, const std::vector<NccTemplate>& prepared,
                 const LabelledTemplates& set) {
  const std::vector<double> best = best_scores(shrunk_region(capture, WORK_SCALE), prepared);
  std::vector<std::pair<std::string, double>> scores;
  for (std::size_t i = 0; i < set.size(); ++i) scores.emplace_back(set[i].first, best[i]);
  return decide_banner(scores);
}

// The captures after the instant that show the banner settled: the pixels in which the last two captures
// agree and that are new are its core, and a capture agreeing with the last one on nearly all of them has
// settled too. None when nothing new showed.
std::vector<std::size_t> settled_captures(const std::vector<GreyImage>& after,
                                          const std::vector<GreyImage>& before) {
  const GreyImage& last = after.back();
  const GreyImage& prev = after[after.size() - 2];
  std::vector<std::size_t> core;
  for (std::size_t i = 0; i < last.pixels.size(); ++i) {
    if (gap(last.pixels[i], prev.pixels[i]) <= SPREAD_MAX && new_pixel(last, before, i)) core.push_back(i);
  }
  std::vector<std::size_t> settled;
  if (core.empty()) return settled;
  for (std::size_t k = 0; k < after.size(); ++k) {
    std::size_t agree = 0;
    for (const std::size_t i : core) agree += gap(after[k].pixels[i], last.pixels[i]) <= SPREAD_MAX ? 1 : 0;
    if (static_cast<double>(agree) >= SETTLED_SHARE * static_cast<double>(core.size())) settled.push_back(k);
  }
  return settled;
}

// Why what changed (`mask`, w x h, within `box`) is not one banner; nothing when it is.
std::optional<std::string> not_one_banner(const std::vector<std::uint8_t>& mask, int w, int h,
                                          const PixelBox& box) {
  if (box.width() <= 0 || box.height() <= 0) return "nothing new showed in its region";
  if (box.left < EDGE || box.top < EDGE || box.right > w - EDGE || box.bottom > h - EDGE)
    return "what changed reaches the edges of its region, as the scene does";
  if (box.width() < MIN_WIDTH * w || box.height() < MIN_HEIGHT * h)
    return "what changed is too small for a banner";
  std::size_t inside = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x)
      inside += mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
  }
  if (static_cast<double>(inside) < MIN_FILL * box.width() * box.height())
    return "what changed is scattered, not one banner";
  return std::nullopt;
}

// Why the learned template cannot join the detector's set: it must name the banner in every settled
// capture beside the other templates, and match no capture from before the banner on its own.
std::optional<std::string> template_fails(const std::string& label, const LabelledTemplates& learned,
                                          const LabelledTemplates& current,
                                          const std::vector<const RgbaImage*>& settled,
                                          const std::vector<RgbaImage>& before) {
  LabelledTemplates set;
  for (const auto& t : current) {
    if (t.first != label) set.push_back(t);
  }
  set.push_back(learned.front());
  std::sort(set.begin(), set.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  const std::vector<NccTemplate> prepared = prepare(set);
  for (const RgbaImage* c : settled) {
    const Detection d = decide(*c, prepared, set);
    if (d.label != label)
      return "the learned template does not name it in its own captures (best " + score_text(d.score) + ")";
  }
  const std::vector<NccTemplate> alone = prepare(learned);
  for (const RgbaImage& c : before) {
    const double s = best_scores(shrunk_region(c, WORK_SCALE), alone).front();
    if (s >= BANNER_MATCH_MIN)
      return "the learned template matches a capture before it (" + score_text(s) + ")";
  }
  return std::nullopt;
}

}  // namespace

BannerLearning BannerLearner::finish(const LabelledTemplates& current) const {
  const std::string what = "could not learn the " + label_ + " banner: ";
  const auto fail = [&](const std::string& why) { return BannerLearning{std::nullopt, what + why}; };
  if (before_.empty()) return fail("no capture before it");
  if (after_.size() < MIN_SETTLED) return fail("too few captures after its instant");
  const RgbaImage& first = before_.front();
  const auto same_size = [&](const RgbaImage& r) {
    return r.width == first.width && r.height == first.height;
  };
  if (!std::all_of(before_.begin(), before_.end(), same_size) ||
      !std::all_of(after_.begin(), after_.end(), same_size) || first.empty())
    return fail("the game area changed size");

  std::vector<GreyImage> before, after;
  for (const RgbaImage& r : before_) before.push_back(to_grey(r));
  for (const RgbaImage& r : after_) after.push_back(to_grey(r));
  const std::vector<std::size_t> settled_at = settled_captures(after, before);
  if (settled_at.empty()) return fail("nothing new showed in its region");
  std::vector<const GreyImage*> settled;
  std::vector<const RgbaImage*> settled_shots;
  for (const std::size_t k : settled_at) {
    settled.push_back(&after[k]);
    settled_shots.push_back(&after_[k]);
  }

  const std::vector<std::uint8_t> mask = banner_mask(settled, before);
  const PixelBox box = mask_box(mask, first.width, first.height);
  if (const std::optional<std::string> why = not_one_banner(mask, first.width, first.height, box))
    return fail(*why);

  // A banner the detector already names is not learned again.
  const std::vector<NccTemplate> current_prepared = prepare(current);
  std::size_t known = 0;
  for (const RgbaImage* c : settled_shots) known += decide(*c, current_prepared, current).label == label_;
  if (!current.empty() && 2 * known > settled_shots.size()) return fail("it is recognised already");

  // The template goes through the same file, decoding and shrinking as the detector's own.
  std::pair<std::string, std::string> file{"banners/" + label_ + ".png", encode_png(mean_crop(settled, box))};
  MemoryAssetFolder folder;
  folder.add(file.first, file.second);
  const LabelledTemplates learned = load_templates(folder, "banners", WORK_SCALE);
  if (learned.size() != 1) return fail("its template could not be read back");
  if (const std::optional<std::string> why = template_fails(label_, learned, current, settled_shots, before_))
    return fail(*why);
  return {std::move(file), ""};
}

void BannerWatch::clock_read(int seconds, double now) {
  for (const BannerMeaning& m : MEANING) {
    // The end of the match is the clock at 0.
    const int instant = m.clock_seconds.value_or(0);
    if (seconds > instant && seconds <= instant + BEFORE_SECS) {
      if (!learner_ || instant_ != instant || after_until_) {
        learner_.emplace(std::string(m.label));
        instant_ = instant;
        after_until_.reset();
      }
      before_due_ = true;
      return;
    }
    if (seconds <= instant && seconds >= instant - LATE_SECS && learner_ && instant_ == instant &&
        !after_until_ && learner_->befores() > 0) {
      after_until_ = now + AFTER_SECS;
      before_due_ = false;
      return;
    }
  }
  if (learner_ && !after_until_) forget();
}

bool BannerWatch::wants_capture(double now) const {
  return learner_ && (before_due_ || (after_until_ && now <= *after_until_));
}

void BannerWatch::add(RgbaImage region, double now) {
  if (!wants_capture(now)) return;
  if (before_due_) {
    if (learner_->befores() < MAX_BEFORES) learner_->add_before(std::move(region));
    before_due_ = false;
  } else if (learner_->afters() < MAX_AFTERS) {
    learner_->add_after(std::move(region));
  }
}

std::optional<BannerLearner> BannerWatch::take_complete(double now) {
  if (!learner_ || !after_until_ || now <= *after_until_) return std::nullopt;
  std::optional<BannerLearner> done = std::move(learner_);
  forget();
  return done;
}

void BannerWatch::forget() {
  learner_.reset();
  before_due_ = false;
  after_until_.reset();
}

}  // namespace quorvel
