// Room answers: any bytes a dashboard (or something pretending to be one) sends back to a poll or a
// publish are handled without undefined behaviour, never move the revision backwards within a channel,
// and leave a model with finite clocks.
//
// Input: answers separated by a line "--"; the first byte of each picks its status and whether it
// answers a poll or a publish.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/fake_http.h"
#include "sync/sync_client.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto http = std::make_shared<test_support::FakeHttp>();
  double wall = 1.7e9;
  SyncOptions options;
  options.http = http;
  options.wall = [&] { return wall; };
  options.steady = [&] { return wall; };
  SyncClient client("http://dash.test", "SQUAD", "ov00000001", "me", 1, options);
  double now = 1000;
  TimerModel model("pit", [&] { return now; });

  std::size_t start = 0;
  for (int round = 0; round < 8 && start <= input.size(); ++round) {
    std::size_t end = input.find("\n--\n", start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view chunk = input.substr(start, end - start);
    start = end + 4;
    if (chunk.empty()) continue;
    const auto head = static_cast<unsigned char>(chunk[0]);
    chunk.remove_prefix(1);
    static const int STATUSES[] = {200, 201, 204, 304, 400, 404, 500, 503};
    http->answer(STATUSES[head % 8], std::string(chunk));

    const SyncInfo before = client.info();
    if (head & 0x80) {
      client.publish(model.to_payload(client.client_id()));
    } else if (auto remote = client.poll()) {
      if (!std::isfinite(remote->age) || remote->age < 0) std::abort();
      if (!remote->state.is_object()) std::abort();
      client.adopt(model, *remote);
    }
    const SyncInfo after = client.info();
    if (after.channel < 1 || after.channel > CHANNELS || after.peers < 0) std::abort();
    if (after.channel == before.channel && after.rev < before.rev) std::abort();
    (void)parse_roster(after.roster);

    now += 1.5;
    wall += 1.5;
    model.tick();
    const auto snap = model.snapshot();
    if (!std::isfinite(snap.game_seconds)) std::abort();
    for (const auto& view : snap.views) {
      if (!std::isfinite(view.rem)) std::abort();
    }
  }
  return 0;
}
