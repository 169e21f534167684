// When banner captures are taken, under any sequence of clock readings (jumps, stalls, values out of
// range, the end again and again) and frames at any pace: nothing hands over a learner without captures
// before its instant or before its second is over, and the captures stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_input.h"
#include "vision/banner_learner.h"

using namespace quorvel;

namespace {

bool known_label(std::string_view label) {
  return label == "one_minute" || label == "thirty_seconds" || label == "game_over";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  BannerWatch watch;
  double now = 0;
  // The first reading at or under 1:00 since the last handover: the window a handover closes opened at
  // one of those readings, at the earliest at this one.
  double first_low_read = -1;
  for (int step = 0; step < 4096 && !in.done(); ++step) {
    // Frames come at the heartbeat's pace or faster, never back in time.
    now += static_cast<double>(in.next()) * 0.01;
    switch (in.next() % 5) {
      case 0: {
        // Mostly near the banners' instants, now and then anything a misread could give.
        const std::uint32_t v = in.next(2);
        const int seconds =
            (v & 0x8000) ? static_cast<int>(static_cast<std::int16_t>(v)) : static_cast<int>(v % 70);
        watch.clock_read(seconds, now);
        if (seconds <= 60 && first_low_read < 0) first_low_read = now;
        break;
      }
      case 1:
      case 2:
        if (watch.wants_capture(now)) watch.add(RgbaImage(1 + in.next() % 3, 1 + in.next() % 3), now);
        break;
      case 3:
        if (std::optional<BannerLearner> done = watch.take_complete(now)) {
          if (!known_label(done->label())) std::abort();
          if (done->befores() == 0 || done->befores() > banner_learner::MAX_BEFORES) std::abort();
          if (done->afters() > banner_learner::MAX_AFTERS) std::abort();
          // The second after the reading at the instant must be over.
          if (first_low_read < 0 || !(now - first_low_read > banner_learner::AFTER_SECS)) std::abort();
          first_low_read = -1;
        }
        break;
      default:
        if (in.next() % 8 == 0) watch.forget();
        break;
    }
  }
  return 0;
}
