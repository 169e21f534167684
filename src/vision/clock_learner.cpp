#include "vision/clock_learner.h"

#include <numeric>

#include "image/png.h"
#include "vision/clock_learner_stages.h"
#include "vision/clock_reader.h"

namespace quorvel {
namespace {

ClockLearning fail(const std::string& why) {
  return {std::nullopt, "could not learn: " + why};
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
  if (!refused_.empty()) return fail(refused_);
  std::vector<std::size_t> all(frames_.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return learn(all, true);
}

ClockLearning ClockLearner::learn(const std::vector<std::size_t>& use, bool may_drop_washed) const {
  using namespace clock_learner;
  if (use.size() < 2) return fail("no captures of the clock");
  Captures captures;
  for (const std::size_t f : use) {
    captures.times.push_back(frames_[f].time);
    captures.images.push_back(&frames_[f].band);
  }
  captures.band = BandShape{frames_.front().band.width, frames_.front().band.height};
  captures.game_height = game_height_;
  captures.scale = game_height_ / clock_reader::REF_H;
  const RunningSums sums(captures.images);

  const Outcome<Scene> scene = scene_of(captures, sums);
  if (!scene) return fail(scene.why());
  const std::vector<std::size_t> pair_changes = changes_between(captures.images, scene->near_ink());
  Outcome<std::vector<Second>> seconds = counted_seconds(captures, *scene, pair_changes);
  if (!seconds) return fail(seconds.why());
  const std::size_t pixels = captures.images.front()->pixels.size();
  const CoverModel covers(sums, still_stretches(pair_changes, pixels), *seconds, *scene, scene->near_ink());
  if (const std::optional<Refused> no_strokes = give_strokes(*seconds, covers, captures))
    return fail(no_strokes->why);

  // The clock must show in every capture.
  const Outcome<std::vector<std::size_t>> washed = washed_out(*seconds, captures, *scene);
  if (!washed) return fail(washed.why());
  if (!washed->empty()) {
    // A bright scene passing behind the clock now and then (snow, a lit wall, an explosion) washes out
    // a capture; learning again without it is sound. Flicker, or a clock washed out for long, is not.
    bool lone = may_drop_washed &&
                WASHED_DROPPED * static_cast<double>(use.size()) >= static_cast<double>(washed->size());
    for (std::size_t i = 1; lone && i < washed->size(); ++i) lone = (*washed)[i] > (*washed)[i - 1] + 1;
    if (!lone) {
      return fail("the clock was washed out at " + captures.moment(washed->front()) +
                  " (a flash, or a scene as bright as the clock)");
    }
    std::vector<std::size_t> without;
    for (std::size_t k = 0, w = 0; k < use.size(); ++k) {
      if (w < washed->size() && (*washed)[w] == k)
        ++w;
      else
        without.push_back(use[k]);
    }
    return learn(without, false);
  }

  const Outcome<Cell> cell = digit_cell(*seconds, captures.band, captures.scale);
  if (!cell) return fail(cell.why());
  const Outcome<std::vector<long long>> nines = keys_of_nine(*seconds, covers, *cell, captures);
  if (!nines) return fail(nines.why());
  const Outcome<GlyphBox> box = glyph_box(*seconds, *cell, captures);
  if (!box) return fail(box.why());
  // The likeliest tens turn that gives a set reading its captures as the clock; refused with why the
  // likeliest gave none.
  std::optional<std::string> why;
  for (const long long nine : *nines) {
    const LearnedGlyphs glyphs = glyphs_of(*seconds, covers, *box, nine, captures);
    Places places;
    Outcome<ClockLearning> learned = checked(glyphs, *seconds, nine, captures, &places);
    if (learned) return std::move(*learned);
    if (!why) why = learned.why();
    // A digit the last place showed for one second only, at a few captures a second, is learned from
    // those alone, and the scene behind them may spoil it. Where the set read the clock in step, the
    // other places tell which digit each showed in every second: learned from all of them, each digit
    // is checked again as a whole set.
    if (places.offset[0]) {
      Outcome<ClockLearning> again =
          checked(pooled_glyphs(glyphs, *seconds, covers, *box, places, captures), *seconds, nine, captures);
      if (again) return std::move(*again);
    }
  }
  return fail(*why);
}

}  // namespace quorvel
