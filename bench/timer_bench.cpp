// The timer core's per-frame work: a tick, a snapshot for the composers, and one room exchange.

#include <benchmark/benchmark.h>

#include "timer/timer_model.h"

namespace quorvel {
namespace {

void BM_TickAndSnapshot(benchmark::State& state) {
  double now = 0;
  TimerModel model("pit", [&] { return now; });
  model.start();
  for (auto _ : state) {
    now += 0.2;
    if (now > 800) {
      model.reset();
      model.start();
      now = 0;
    }
    benchmark::DoNotOptimize(model.tick());
    benchmark::DoNotOptimize(model.snapshot());
  }
}
BENCHMARK(BM_TickAndSnapshot);

void BM_RoomExchange(benchmark::State& state) {
  double now = 0;
  TimerModel a("construct", [&] { return now; });
  TimerModel b("pit", [&] { return now; });
  a.start();
  for (auto _ : state) {
    now += 1;
    const std::string body = a.to_payload("ov12345678").dump();
    b.apply_remote(Json::parse(body), 0.05);
  }
}
BENCHMARK(BM_RoomExchange);

}  // namespace
}  // namespace quorvel
