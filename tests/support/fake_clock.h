#pragma once
// A hand-driven clock for tests: time moves only when a test moves it.

#include "timer/timer_model.h"

namespace quorvel::test_support {

struct FakeClock {
  double t = 1000.0;
  ClockFn fn() {
    return [this] { return t; };
  }
};

}  // namespace quorvel::test_support
