// sync_probe: one overlay's sync client and timer model, driven from the command line by the timers page
// test.
//   sync_probe BASE ROOM publish-start MAP ELAPSED   start a match on MAP at ELAPSED seconds and publish it
//   sync_probe BASE ROOM wait-running SECONDS        poll until a running state is adopted
// Exits 0 on success; wait-running prints the adopted map and game time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sync/sync_client.h"
#include "timer/timer_model.h"

using namespace quorvel;

int main(int argc, char** argv) {
  if (argc != 6 && argc != 5) {
    std::fprintf(stderr,
                 "usage: sync_probe BASE ROOM publish-start MAP ELAPSED | BASE ROOM wait-running SECONDS\n");
    return 2;
  }
  const std::string base = argv[1], room = argv[2], command = argv[3];
  SyncClient client(base, room, "ov" + std::to_string(std::rand() % 90000000 + 10000000), "probe");
  TimerModel model("pit");

  if (command == "publish-start" && argc == 6) {
    model.apply_remote(Json{{"map", argv[4]}, {"running", true}, {"elapsed", std::atof(argv[5])}}, 0);
    client.poll();  // take a seat first, as an overlay's first publish does
    client.publish(model.to_payload(client.client_id()));
    return client.info().last_ok > 0 ? 0 : 1;
  }
  if (command == "wait-running" && argc == 5) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[4]));
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto remote = client.poll()) client.adopt(model, *remote);
      if (model.running()) {
        std::printf("%s %.1f\n", model.map_id().c_str(), model.game_seconds());
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return 1;
  }
  return 2;
}
