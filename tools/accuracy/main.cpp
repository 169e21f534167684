// vision-accuracy: runs the screen readers over thousands of simulated frames at game-area heights
// 1080, 1440 and 2160, over varied backdrops and noise, and prints how often each reads right, reads
// nothing, or reads wrong. The clock is tallied per backdrop: single reads, corroborated polls with a
// new scene every second, and polls over a scene that stays still for --sequence seconds (a player
// looking at the sky), where a misread repeats from one poll to the next. A corroborated wrong clock
// value must never happen; the exit status is 1 when one does.
//   vision-accuracy [--assets DIR] [--frames N] [--seed S] [--height H] [--sequence SECONDS] [--clock-only]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "gamesim/gamesim.h"
#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"
#include "vision/map_detector.h"
#include "vision/screen.h"

using namespace quorvel;
using sim::Frame;

namespace {

struct Tally {
  int right = 0, none = 0, wrong = 0;
  int total() const { return right + none + wrong; }
  void add(bool found, bool correct) { (found ? (correct ? right : wrong) : none)++; }
};

void row(const std::string& name, const Tally& t) {
  std::printf("%-44s %6d frames  right %6d (%5.1f%%)  none %5d  wrong %4d\n", name.c_str(), t.total(),
              t.right, t.total() ? 100.0 * t.right / t.total() : 0.0, t.none, t.wrong);
}

std::uint32_t u32(std::mt19937& rng) {
  return static_cast<std::uint32_t>(rng());
}

sim::Backdrop pick(std::mt19937& rng) {
  return sim::ORDINARY_BACKDROPS[std::uniform_int_distribution<std::size_t>(
      0, std::size(sim::ORDINARY_BACKDROPS) - 1)(rng)];
}

bool is_bright(sim::Backdrop b) {
  return std::find(std::begin(sim::BRIGHT_SCENES), std::end(sim::BRIGHT_SCENES), b) !=
         std::end(sim::BRIGHT_SCENES);
}

std::string counts(const Tally& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%4d %4d %3d", t.right, t.none, t.wrong);
  return buf;
}

// One backdrop's clock reads at one height.
struct ClockTally {
  Tally single, empty, polls, still;
  void add(const ClockTally& o) {
    for (auto [mine, theirs] : {std::pair{&single, &o.single}, std::pair{&empty, &o.empty},
                                std::pair{&polls, &o.polls}, std::pair{&still, &o.still}}) {
      mine->right += theirs->right;
      mine->none += theirs->none;
      mine->wrong += theirs->wrong;
    }
  }
  std::string line() const {
    return "single " + counts(single) + " | polls " + counts(polls) + " | still " + counts(still) +
           " | no clock, wrong " + std::to_string(empty.wrong);
  }
};

void detector_lines(const AssetFolder& assets, const sim::Glyphs& glyphs, int frames, std::mt19937& rng);

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = QUORVEL_ASSET_DIR;
  int frames = 400;
  unsigned seed = 1;
  std::vector<int> heights = {1080, 1440, 2160};
  int sequence = 30;
  bool clock_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--assets" && i + 1 < argc)
      dir = argv[++i];
    else if (arg == "--frames" && i + 1 < argc)
      frames = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--seed" && i + 1 < argc)
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--height" && i + 1 < argc)
      heights = {std::atoi(argv[++i])};
    else if (arg == "--sequence" && i + 1 < argc)
      sequence = std::clamp(std::atoi(argv[++i]), 2, 900);
    else if (arg == "--clock-only")
      clock_only = true;
    else {
      std::fprintf(stderr,
                   "usage: vision-accuracy [--assets DIR] [--frames N] [--seed S] [--height H] "
                   "[--sequence SECONDS] [--clock-only]\n");
      return 2;
    }
  }
  if (!std::filesystem::exists(dir / "glyphs" / "0.png")) {
    std::fprintf(stderr, "vision-accuracy: no asset folder at %s\n", dir.string().c_str());
    return 1;
  }
  const auto assets = AssetFolder::directory(dir);
  const sim::Glyphs glyphs = sim::load_glyphs(*assets);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise_sigma(0.0, 8.0);
  int single_wrong = 0, corroborated_wrong = 0, shown_wrong = 0;

  std::printf("assets %s, %d frames per line, seed %u\n\n", dir.string().c_str(), frames, seed);
  for (const int gh : heights) {
    const int gw = gh * 16 / 9;
    const GameWindow window{nullptr, 0, 0, gw, gh};
    const PixelBox roi = capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC);
    ImageScreen screen(RgbaImage{}, window, roi.left, roi.top);
    auto render = [&](sim::Backdrop b, std::uint32_t scene, std::optional<int> seconds, double sigma,
                      std::uint32_t grain) {
      Frame f(gw, gh, roi);
      f.backdrop(b, scene);
      if (seconds) sim::draw_clock(f, glyphs, *seconds);
      f.noise(sigma, grain);
      return f.image();
    };
    ClockReader reader(*assets, screen);
    auto explain = [&](const char* what, sim::Backdrop b, int truth, std::optional<int> got) {
      if (shown_wrong >= 12) return;
      ++shown_wrong;
      const std::string digits =
          reader.decode_region(screen.capture_rect(roi.left, roi.top, roi.right, roi.bottom), gh).digits;
      std::fprintf(stderr, "wrong %s at %d over %s: %s read as %s (%d s, digits '%s')\n", what, gh,
                   std::string(sim::backdrop_name(b)).c_str(), fmt(truth).c_str(),
                   got ? fmt(*got).c_str() : "nothing", got.value_or(-1), digits.c_str());
    };
    std::printf(
        "clock %d: right none wrong of single reads, of corroborated polls with a new scene every "
        "second, of polls over a still scene\n",
        gh);
    ClockTally ordinary, bright;
    for (const sim::Backdrop b : sim::ALL_BACKDROPS) {
      ClockTally t;
      for (int i = 0; i < frames; ++i) {
        const int truth = std::uniform_int_distribution<int>(0, 959)(rng);
        screen.set_image(render(b, u32(rng), truth, noise_sigma(rng), u32(rng)));
        const ClockRead r = reader.read_once();
        t.single.add(r.value.has_value(), r.value == truth);
        if (r.value && *r.value != truth) explain("single read", b, truth, r.value);
        screen.set_image(render(b, u32(rng), std::nullopt, noise_sigma(rng), u32(rng)));
        t.empty.add(reader.read_once().value.has_value(), false);
      }
      // The clock runs down one second per poll; the scene changes every poll.
      for (int run = 0; run < std::max(1, frames / 8); ++run) {
        ClockReader poller(*assets, screen);
        const int start = std::uniform_int_distribution<int>(8, 959)(rng);
        for (int k = 0; k < 8; ++k) {
          screen.set_image(render(b, u32(rng), start - k, noise_sigma(rng), u32(rng)));
          const std::optional<int> v = poller.poll(1000.0 + k);
          t.polls.add(v.has_value(), v == start - k);
          if (v && *v != start - k) explain("corroborated poll", b, start - k, v);
        }
      }
      // The player stands still: one scene for `sequence` seconds while the clock runs down.
      for (int run = 0; run < std::max(1, frames / sequence); ++run) {
        ClockReader poller(*assets, screen);
        const int start = std::uniform_int_distribution<int>(sequence, 959)(rng);
        const std::uint32_t scene = u32(rng);
        const double sigma = noise_sigma(rng);
        for (int k = 0; k < sequence; ++k) {
          screen.set_image(render(b, scene, start - k, sigma, u32(rng)));
          const std::optional<int> v = poller.poll(1000.0 + k);
          t.still.add(v.has_value(), v == start - k);
          if (v && *v != start - k) explain("still-scene poll", b, start - k, v);
        }
      }
      std::printf("  %-9s %s\n", std::string(sim::backdrop_name(b)).c_str(), t.line().c_str());
      (is_bright(b) ? bright : ordinary).add(t);
      corroborated_wrong += t.polls.wrong + t.still.wrong;
      single_wrong += t.single.wrong + t.empty.wrong;
    }
    std::printf("  %-9s %s\n", "ordinary", ordinary.line().c_str());
    std::printf("  %-9s %s\n\n", "bright", bright.line().c_str());
    if (clock_only) continue;

    // Maps and loading screens.
    const MapDetector maps(*assets);
    const PixelBox load = load_region_box(gw, gh);
    Tally mapped, foreign, play_maps, loading, play_loading;
    for (int i = 0; i < frames / 4; ++i) {
      for (const std::string_view key : sim::MAP_KEYS) {
        Frame f(gw, gh, load);
        sim::draw_loading(f, key, static_cast<std::uint32_t>(u32(rng) | 1));
        const Detection d = maps.detect(f.image(), LOAD_REGION);
        mapped.add(d.label.has_value(), d.label == std::string(key));
        loading.add(looks_like_loading(f.image(), LOAD_REGION), true);
      }
      Frame other(gw, gh, load);
      sim::draw_loading(other, i % 2 ? "sandtrap" : "valhalla", static_cast<std::uint32_t>(u32(rng) | 1));
      foreign.add(maps.detect(other.image(), LOAD_REGION).label.has_value(), false);
      loading.add(looks_like_loading(other.image(), LOAD_REGION), true);
      Frame play(gw, gh, load);
      play.backdrop(pick(rng), u32(rng));
      play.noise(noise_sigma(rng), u32(rng));
      play_maps.add(maps.detect(play.image(), LOAD_REGION).label.has_value(), false);
      play_loading.add(looks_like_loading(play.image(), LOAD_REGION), false);
    }
    row("map " + std::to_string(gh) + ": shipped maps' loading screens", mapped);
    row("map " + std::to_string(gh) + ": other maps' loading screens (wrong)", foreign);
    row("map " + std::to_string(gh) + ": play (any map wrong)", play_maps);
    row("loading " + std::to_string(gh) + ": loading screens", loading);
    row("loading " + std::to_string(gh) + ": play (yes wrong)", play_loading);
    std::printf("\n");
  }

  if (!clock_only) detector_lines(*assets, glyphs, frames, rng);
  std::printf("wrong clock values: %d single reads, %d corroborated polls\n", single_wrong,
              corroborated_wrong);
  return corroborated_wrong == 0 ? 0 : 1;
}

namespace {

void detector_lines(const AssetFolder& assets, const sim::Glyphs& glyphs, int frames, std::mt19937& rng) {
  std::uniform_real_distribution<double> noise_sigma(0.0, 8.0);
  // Banners and the gametype, at 1440 where their templates were cut.
  const BannerDetector banners(assets);
  const GametypeDetector gametypes(assets);
  const PixelBox banner_box = capture_box(GameArea{0, 0, 2560, 1440}, BANNER_REGION);
  const PixelBox gt_box = capture_box(GameArea{0, 0, 2560, 1440}, GAMETYPE_REGION);
  Tally settled, entering, no_banner, king, other_gametypes, no_gametype;
  for (int i = 0; i < frames; ++i) {
    const auto& banner = sim::BANNER_TEXT[static_cast<std::size_t>(i) % std::size(sim::BANNER_TEXT)];
    Frame f(2560, 1440, banner_box);
    f.backdrop(pick(rng), u32(rng));
    sim::draw_banner(f, banner[0]);
    f.noise(noise_sigma(rng), u32(rng));
    Detection d = banners.detect(f.image());
    settled.add(d.label.has_value(), d.label == std::string(banner[0]));
    Frame e(2560, 1440, banner_box);
    e.backdrop(pick(rng), u32(rng));
    sim::draw_banner(e, banner[0], std::uniform_real_distribution<double>(0.0, 0.9)(rng));
    d = banners.detect(e.image());
    entering.add(d.label.has_value(), d.label == std::string(banner[0]));
    Frame n(2560, 1440, banner_box);
    n.backdrop(pick(rng), u32(rng));
    n.noise(noise_sigma(rng), u32(rng));
    no_banner.add(banners.detect(n.image()).label.has_value(), false);

    const auto& gt = sim::GAMETYPE_TEXT[static_cast<std::size_t>(i) % std::size(sim::GAMETYPE_TEXT)];
    Frame g(2560, 1440, gt_box);
    g.backdrop(pick(rng), u32(rng));
    sim::draw_clock(g, glyphs, std::uniform_int_distribution<int>(0, 959)(rng));
    sim::draw_gametype(g, gt[0]);
    g.noise(noise_sigma(rng), u32(rng));
    d = gametypes.detect(g.image());
    if (gt[0] == "king")
      king.add(d.label.has_value(), d.label == "king");
    else
      other_gametypes.add(d.label.has_value(), false);
    Frame ng(2560, 1440, gt_box);
    ng.backdrop(pick(rng), u32(rng));
    sim::draw_clock(ng, glyphs, std::uniform_int_distribution<int>(0, 959)(rng));
    no_gametype.add(gametypes.detect(ng.image()).label.has_value(), false);
  }
  row("banner 1440: settled banners", settled);
  row("banner 1440: during the entrance (right or none)", entering);
  row("banner 1440: no banner (any wrong)", no_banner);
  row("gametype 1440: King of the Hill", king);
  row("gametype 1440: other gametypes (king wrong)", other_gametypes);
  row("gametype 1440: no label (any wrong)", no_gametype);
  std::printf("\n");
}

}  // namespace
