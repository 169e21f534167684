/*
 * Checks the shipped catalogue and the hill view built on it. The catalogue tests pin map order,
 * item order and spawn times, and that maps own separate records. The hill tests mostly feed
 * hand-made snapshots, which need no clock; the last one drives a real model with a fake clock.
 */
#include "timer/catalogue.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "timer/hill.h"

namespace quorvel {
namespace {

TEST(Catalogue, MapsInOrderWithTheirItems) {
  EXPECT_EQ(map_keys(), (std::vector<std::string>{"guardian", "pit", "construct", "narrows"}));
  struct Case {
    const char* map;
    const char* name;
    std::vector<std::pair<std::string, int>> items;  // key, first spawn
  };
  const Case cases[] = {
      {"guardian", "GUARDIAN", {{"camo", 15}, {"sniper", 0}}},
      {"pit", "THE PIT", {{"sniper", 0}, {"rockets", 0}, {"custom", 15}}},
      {"construct", "CONSTRUCT", {{"sniper", 0}, {"rockets", 0}, {"custom", 120}}},
      {"narrows", "NARROWS", {{"sniper", 0}, {"rockets", 0}}},
  };
  for (const auto& c : cases) {
    const MapDef* map = find_map(c.map);
    ASSERT_NE(map, nullptr) << c.map;
    EXPECT_EQ(map->name, c.name);
    std::vector<std::pair<std::string, int>> items;
    for (const auto& item : map->items) items.emplace_back(item.key, item.first_spawn);
    EXPECT_EQ(items, c.items) << c.map;
  }
  // Keys are compared exactly, so one capital letter is enough to miss.
  EXPECT_FALSE(is_map_key("Pit"));
  EXPECT_EQ(SNIPER.interval, 153);
  EXPECT_EQ(ROCKETS.interval, 183);
  EXPECT_EQ(CUSTOM.interval, 120);
  EXPECT_TRUE(CAMO.silent);
  EXPECT_FALSE(SNIPER.silent);
}

TEST(Catalogue, EveryMapHoldsItsOwnItemRecords) {
  // Different addresses show that the two maps do not share one SNIPER record.
  EXPECT_NE(&find_map("pit")->items[0], &find_map("narrows")->items[0]);
  ItemDef copy = with_first_spawn(SNIPER, 7);
  copy.name = "CHANGED";
  EXPECT_EQ(SNIPER.name, "SNIPER");
  EXPECT_EQ(SNIPER.first_spawn, 0);
}

// Sets just the fields hill_view reads: map, started flag and game time.
ModelSnapshot started_at(const char* map, double t) {
  ModelSnapshot snap;
  snap.map_id = map;
  snap.started = true;
  snap.game_seconds = t;
  return snap;
}

TEST(HillView, ConstructRotation) {
  // A stay lasts 120 s and the label is the next stop: at 119.5 s cycle 0 points to index 1 with
  // 0.5 s left, at 360 s cycle 3 wraps to index 0, and -5 counts as 0.
  const std::tuple<double, const char*, double> cases[] = {
      {0, "OPEN", 1.0},     {119.5, "OPEN", 0.5 / 120}, {120, "SNIPER", 1.0},
      {360, "SNIPER", 1.0}, {480, "OPEN", 1.0},         {-5, "OPEN", 1.0},
  };
  for (const auto& [t, label, fraction] : cases) {
    auto view = hill_view(started_at("construct", t), HillMode::always, std::nullopt);
    ASSERT_TRUE(view) << t;
    EXPECT_EQ(view->first, label) << t;
    EXPECT_DOUBLE_EQ(view->second, fraction) << t;
  }
}

TEST(HillView, WhenItApplies) {
  const auto construct = started_at("construct", 30);
  EXPECT_FALSE(hill_view(started_at("pit", 30), HillMode::always, true));
  auto idle = construct;
  idle.started = false;
  EXPECT_FALSE(hill_view(idle, HillMode::always, true));
  EXPECT_FALSE(hill_view(construct, HillMode::never, true));
  // In automatic mode a gametype that is not known yet hides the marker just as a different one
  // does.
  EXPECT_FALSE(hill_view(construct, HillMode::automatic, std::nullopt));
  EXPECT_FALSE(hill_view(construct, HillMode::automatic, false));
  EXPECT_FALSE(hill_view(construct, HillMode{}, false));  // the first mode is automatic
  EXPECT_EQ(hill_view(construct, HillMode::automatic, true),
            hill_view(construct, HillMode::always, std::nullopt));
  EXPECT_TRUE(hill_view(construct, HillMode::always, false));  // forced on whatever the gametype
}

TEST(HillView, ReadsTheModel) {
  test_support::FakeClock clock;
  TimerModel model("construct", clock.fn());
  model.start();
  // 130 s is 10 s into cycle 1, so the next stop is index 2 and 110 of 120 s remain.
  clock.t += 130;
  auto view = hill_view(model, HillMode::always, std::nullopt);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->first, "SNIPER");
  EXPECT_DOUBLE_EQ(view->second, 110.0 / 120);
}

}  // namespace
}  // namespace quorvel
