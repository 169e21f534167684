// The room panel's once-a-second refresh: the sync-info record's roster turned into the panel's heading,
// rows and re-check, for a squad-sized roster and for a hostile one of thousands of entries.
#include <benchmark/benchmark.h>

#include "settings/room_panel.h"

namespace quorvel {
namespace {

Json record_with(int entries) {
  Json roster = Json::array();
  for (int i = 0; i < entries; ++i) {
    switch (i % 3) {
      case 0:
        roster.push_back({{"name", "player" + std::to_string(i)}, {"ch", 1 + i % 4}});
        break;
      case 1:
        roster.push_back(Json::array({"p" + std::to_string(i), 1 + i % 4}));
        break;
      default:
        roster.push_back({{"n", "x" + std::to_string(i)}, {"channel", "2.5"}});
        break;
    }
  }
  return {{"room", "SQUAD"}, {"channel", 1}, {"peers", entries}, {"roster", std::move(roster)}, {"ok", true}};
}

void BM_RoomPanelRefresh(benchmark::State& state) {
  const std::optional<Json> record = record_with(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RoomPanel panel = room_panel(record);
    benchmark::DoNotOptimize(panel);
  }
}
BENCHMARK(BM_RoomPanelRefresh)->Arg(6)->Arg(64)->Arg(5000);

}  // namespace
}  // namespace quorvel
