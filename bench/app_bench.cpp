// The strip style's frame, as run every 200 ms: commands, tick and announcements, the room poll, the
// strip's face and the status line, with the window standing in as a host that keeps the last face
// (what the Win32 host compares against before touching a label).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/overlay.h"
#include "support/fake_clock.h"

namespace quorvel {
namespace {

struct KeptFace final : StripHost {
  StripFace last;
  void show_face(const StripFace& face) override { last = face; }
  int width() override { return 300; }
  void place(const Settings&) override {}
  void set_shown(bool) override {}
  void destroy() override {}
};

struct Listener final : AnnounceTarget {
  void announce(std::string_view, std::string) override {}
};

void BM_StripFrame(benchmark::State& state) {
  test_support::FakeClock clock;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model("pit", clock.fn());
  CommandQueue queue;
  SoloRoomLink room(configured_room(cfg));
  KeptFace strip;
  Listener voice;
  // Nothing is saved: the frame only writes the settings file on a drag.
  Overlay app(cfg, std::filesystem::temp_directory_path() / "quorvel-bench-unused.json", model, queue, room,
              [&clock] { return clock.t; });
  app.strip = &strip;
  app.announcer = &voice;
  queue.put("start");
  app.render();
  double started = clock.t;
  for (auto _ : state) {
    clock.t += 0.2;
    if (clock.t - started > 850.0) {  // a new match before this one runs out, so every frame counts down
      queue.put("reset");
      queue.put("start");
      started = clock.t;
    }
    app.render();
    benchmark::DoNotOptimize(strip.last);
  }
}
BENCHMARK(BM_StripFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
