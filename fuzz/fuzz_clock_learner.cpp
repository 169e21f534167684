// The clock learner against hostile captures: the bytes spoil a run of simulated clock captures (times
// that stall, go back, jump or are not numbers; the game area changing size; the clock hidden, jumping or
// dimmed; scenes that hold still). Nothing may crash or hang, and a set it keeps must hold to what it
// claims when the reader itself reads the captures with it: the capture it names as read last reads the
// value it names, and every digit it learned reads some capture in step with that clock.
//
// Input: a header (game height, clock start, font, capture rate, turn, captures), then three bytes a
// capture. Zero bytes are an ordinary run that the learner learns from (segment digits 1080 high, five
// captures a second for 17 s over moving scenes), so that short inputs reach the check of a kept set.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "fuzz_input.h"
#include "gamesim/gamesim.h"
#include "vision/clock_learner.h"
#include "vision/clock_reader.h"

using namespace quorvel;

namespace {

constexpr sim::Backdrop SCENES[] = {sim::Backdrop::gradient, sim::Backdrop::noise,  sim::Backdrop::texture,
                                    sim::Backdrop::scene,    sim::Backdrop::bright, sim::Backdrop::dark,
                                    sim::Backdrop::snow,     sim::Backdrop::sky};

const sim::Glyphs& font(std::uint32_t which) {
  static const sim::Glyphs fonts[] = {sim::segment_glyphs(19, 29, 2.2), sim::dot_matrix_glyphs(),
                                      sim::standin_glyphs()};
  return fonts[which % 3];
}

RgbaImage capture(int gh, const sim::Glyphs& glyphs, std::optional<int> seconds, sim::Backdrop scene,
                  std::uint32_t seed, Rgba ink) {
  const int gw = gh * 16 / 9;
  sim::Frame frame(gw, gh, capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC));
  frame.backdrop(scene, seed);
  if (seconds) sim::draw_clock(frame, glyphs, *seconds, ink);
  frame.noise(3.0, seed + 1);
  return std::move(frame.image());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  // Small game areas keep a run fast: the band is a few dozen pixels wide.
  const int base_gh = 1080 - static_cast<int>(in.next() % 16) * 24;
  const int start = 135 + static_cast<int>((in.next() << 8 | in.next()) % 766);
  const sim::Glyphs& glyphs = font(in.next());
  const double step = 1.0 / (5 - in.next() % 4);
  const double turn = 0.3 + (in.next() % 10) / 10.0;
  const int count = 85 - static_cast<int>(in.next() % 64);

  struct Shot {
    RgbaImage region;
    int gh;
    double time;
  };
  std::vector<Shot> shots;
  ClockLearner learner;
  double t = 0;
  int jump = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t when = in.next(), what = in.next(), seed = in.next();
    switch (when) {
      case 0xff:
        t -= step;
        break;
      case 0xfe:
        t = std::numeric_limits<double>::quiet_NaN();
        break;
      case 0xfd:
        t = std::numeric_limits<double>::infinity();
        break;
      case 0xfc:
        t += 1e18;
        break;
      case 0xfb:
        break;  // the same time again
      default:
        t += when == 0 ? step : step * (when % 64) / 16.0;
    }
    int gh = base_gh;
    if (what == 0xff) gh = base_gh + 8;
    if (what == 0xfe) gh = 4 + static_cast<int>(seed);
    if ((what & 0xc0) == 0x40) jump += static_cast<int>(seed % 5) - 2;
    const bool shown = (what & 0xe0) != 0x20;
    Rgba ink = sim::CLOCK_INK;
    if ((what & 0xe0) == 0x80)
      ink = Rgba{static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed), 200, 255};
    const double since = std::isfinite(t) ? std::clamp(t + turn, 0.0, 1e6) : 0.0;
    const int value = std::max(0, start - static_cast<int>(since) + jump);
    const sim::Backdrop scene = SCENES[(what + static_cast<std::uint32_t>(i)) % std::size(SCENES)];
    Shot shot{capture(gh, glyphs, shown ? std::optional<int>(value) : std::nullopt,
                      what < 4 ? SCENES[static_cast<std::size_t>(i) % 4] : scene,
                      1000 + seed + 7 * static_cast<std::uint32_t>(i), ink),
              gh, t};
    learner.add(shot.region, shot.gh, shot.time);
    shots.push_back(std::move(shot));
  }

  const ClockLearning learning = learner.finish();
  if (!learning.glyphs) {
    if (learning.reason.empty()) std::abort();
    return 0;
  }
  if (!learning.last_read) std::abort();
  MemoryAssetFolder folder;
  for (const auto& [path, bytes] : learning.glyphs->files()) folder.add(path, bytes);
  const ImageScreen screen(RgbaImage{}, std::nullopt);
  ClockReader reader(folder, screen);
  const ClockSeen last = *learning.last_read;
  bool last_found = false;
  std::array<bool, 10> read_in_step{};
  for (const Shot& shot : shots) {
    const ClockRead read = reader.read_region(shot.region, shot.gh);
    if (shot.time == last.time) {
      if (read.value != last.seconds) std::abort();
      last_found = true;
    }
    // In step: where a clock counting down through `last` stands at this capture's time, within a turn
    // drawn late.
    if (read.value &&
        std::abs(*read.value - (last.seconds + (last.time - shot.time))) <= 1.0 + clock_learner::LATE_TURN)
      read_in_step[static_cast<std::size_t>(*read.value % 10)] = true;
  }
  if (!last_found) std::abort();
  for (int d = 0; d < 10; ++d) {
    if (learning.glyphs->digits[static_cast<std::size_t>(d)] && !read_in_step[static_cast<std::size_t>(d)])
      std::abort();
  }
  return 0;
}
