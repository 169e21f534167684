// Room states: any JSON a room could hand back is adopted without undefined behaviour, and leaves a
// model whose clock and countdowns are finite.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "timer/timer_model.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  double age = 0;
  const std::size_t head = size >= 9 ? 8 : 0;
  if (head) std::memcpy(&age, data, sizeof age);
  Json state = Json::parse(data + head, data + size, nullptr, false);
  if (state.is_discarded()) return 0;

  double now = 1000;
  TimerModel model(data[size - 1] % 2 ? "pit" : "guardian", [&] { return now; });
  if (data[0] % 3 == 0) model.start();
  model.apply_remote(state, age);
  for (int i = 0; i < 3; ++i) {
    now += 7.5;
    model.tick();
    const auto snap = model.snapshot();
    if (!std::isfinite(snap.game_seconds) || snap.game_seconds < 0) std::abort();
    for (const auto& view : snap.views) {
      if (!std::isfinite(view.rem)) std::abort();
    }
  }
  (void)model.to_payload("ov00000000").dump();
  return 0;
}
