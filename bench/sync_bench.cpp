// What a poll's answer costs the overlay once it has arrived: parsing, revision gating, the roster and
// the age, and (for a new state) adopting it into the model. The network is an in-memory fake.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/fake_http.h"
#include "sync/sync_client.h"

namespace {

using namespace quorvel;

std::string answer(long long rev) {
  TimerModel publisher("pit");
  Json state = publisher.to_payload("ov00000002");
  state["name"] = "Bo";
  state["ch"] = 1;
  Json roster = Json::array();
  for (const char* name : {"Ann", "Bo", "Cy", "Di"}) roster.push_back(Json{{"name", name}, {"ch", 1}});
  return Json{{"channel", 1},
              {"rev", rev},
              {"peers", 4},
              {"roster", roster},
              {"state", state},
              {"by", "ov00000002"},
              {"at", 1'700'000'000'000LL},
              {"now", 1'700'000'001'250LL}}
      .dump();
}

struct Rig {
  std::shared_ptr<test_support::FakeHttp> http = std::make_shared<test_support::FakeHttp>();
  SyncClient client{"http://dash.test", "SQUAD", "ov00000001", "Ann", 1, options()};
  TimerModel model{"pit"};
  std::vector<std::string> bodies;
  std::size_t next = 0;

  SyncOptions options() {
    SyncOptions o;
    o.http = http;
    return o;
  }
  // Answers with rising revisions; at the end of the list the client hops channels and back, which
  // restarts its revision count, so every answer carries a new state.
  void rising() {
    for (long long rev = 1; rev <= 512; ++rev) bodies.push_back(answer(rev));
    http->on_send([this](const HttpRequest&) {
      if (next == bodies.size()) {
        next = 0;
        client.join_channel(2);
      }
      return HttpResponse{200, bodies[next++]};
    });
  }
};

void BM_PollAnswerNothingNew(benchmark::State& st) {
  Rig rig;
  rig.http->answer(200, answer(7));
  rig.client.poll();
  for (auto _ : st) benchmark::DoNotOptimize(rig.client.poll());
}
BENCHMARK(BM_PollAnswerNothingNew);

void BM_PollAnswerNewState(benchmark::State& st) {
  Rig rig;
  rig.rising();
  for (auto _ : st) benchmark::DoNotOptimize(rig.client.poll());
}
BENCHMARK(BM_PollAnswerNewState);

void BM_PollAnswerNewStateAdopted(benchmark::State& st) {
  Rig rig;
  rig.rising();
  for (auto _ : st) {
    if (auto remote = rig.client.poll()) rig.client.adopt(rig.model, *remote);
  }
}
BENCHMARK(BM_PollAnswerNewStateAdopted);

}  // namespace
