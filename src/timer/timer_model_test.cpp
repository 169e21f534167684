/*
 * Drives TimerModel through a clock moved by hand and checks which events tick reports, where the
 * match clock stands and how items come up and are taken. Scheduled spawns are tested on the
 * shipped maps, and countdowns that start from a pickup on pickup_catalogue. A test moves clock.t
 * and then calls tick to collect what has come due. The model's items are read as copies, so a
 * test fetches them again after each change.
 */
#include "timer/timer_model.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/pickup_catalogue.h"

namespace quorvel {
namespace {

using test_support::FakeClock;
using test_support::pickup_catalogue;

struct Event {
  double t;
  std::string kind;
  std::string key;
  // Times compare exactly, which works because run_match yields whole seconds without rounding: 75
  // / 5.0 is exactly 15.
  bool operator==(const Event&) const = default;
};

// Lets a failed comparison print an event as "15 up custom" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.t << ' ' << e.kind << ' ' << e.key;
}

// Starts a match on `map` and ticks every 0.2 s of game time up to `until`, recording the events.
std::vector<Event> run_match(const char* map, double until) {
  FakeClock clock;
  TimerModel model(map, clock.fn());
  const double origin = clock.t;
  model.start();
  std::vector<Event> events;
  // The time comes from the integer k, not from adding 0.2 again and again, so rounding errors do
  // not build up in the recorded times: k = 665 gives exactly 133.
  for (int k = 0; k / 5.0 <= until; ++k) {
    clock.t = origin + k / 5.0;
    for (const TimerEvent& e : model.tick()) {
      events.push_back({k / 5.0, std::string(e.kind_name()), e.def.key});
    }
  }
  return events;
}

TEST(TimerModel, FreshPitIsIdleWithWeaponsUp) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  EXPECT_FALSE(model.started());
  EXPECT_FALSE(model.running());
  auto items = model.items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].up);
  EXPECT_TRUE(items[1].up);
  EXPECT_FALSE(items[2].up);
  EXPECT_TRUE(items[2].pending);
  EXPECT_EQ(model.view(2).rem, 15);
  EXPECT_EQ(model.clock_left(), 900);
  EXPECT_TRUE(model.tick().empty());
  // A model that has not started ignores the passing clock: 50 s later the third item is still 15
  // s away.
  clock.t += 50;
  EXPECT_EQ(model.game_seconds(), 0);
  EXPECT_EQ(model.view(2).rem, 15);
}

TEST(TimerModel, UnknownMapFallsBackToPit) {
  TimerModel model("blackout");
  EXPECT_EQ(model.map_id(), "pit");
  model.select_map("narrows");
  EXPECT_EQ(model.items().size(), 2u);
}

TEST(TimerModel, EventsOfAWholeMatchStretch) {
  struct Case {
    const char* map;
    double until;
    std::vector<Event> events;
  };
  // A warning leads its spawn by 20 s. The pit sniper spawns every 153 s, so it is up at 153 and
  // 306 with warnings at 133 and 286. The custom's first spawn at 15 has no warning, which would
  // fall at -5, and the weapons already up at the start report nothing.
  const Case cases[] = {
      {"pit",
       310,
       {{15, "up", "custom"},
        {115, "warn", "custom"},
        {133, "warn", "sniper"},
        {135, "up", "custom"},
        {153, "up", "sniper"},
        {163, "warn", "rockets"},
        {183, "up", "rockets"},
        {235, "warn", "custom"},
        {255, "up", "custom"},
        {286, "warn", "sniper"},
        {306, "up", "sniper"}}},
      {"guardian",
       140,
       {{15, "up", "camo"}, {115, "warn", "camo"}, {133, "warn", "sniper"}, {135, "up", "camo"}}},
      {"construct", 121, {{100, "warn", "custom"}, {120, "up", "custom"}}},
      {"narrows", 140, {{133, "warn", "sniper"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(run_match(c.map, c.until), c.events) << c.map;
}

TEST(TimerModel, AutoViewAroundASpawn) {
  const ItemDef& sniper = find_map("pit")->items[0];
  // The sniper spawns at 0 and then every 153 s, and shows as up for the first 4 s of a cycle.
  // From 4 on the countdown shows: 153 - 4 = 149, and in cycle 1 at 157 it is 306 - 157 = 149.
  const std::tuple<double, bool, double, long long> cases[] = {
      {0, true, 0, 0},     {3.9, true, 0, 0}, {4, false, 149, 0},
      {133, false, 20, 0}, {153, true, 0, 1}, {157, false, 149, 1},
  };
  for (const auto& [t, up, rem, cycle] : cases) {
    ItemView v = TimerModel::auto_view(sniper, t);
    EXPECT_EQ(v.up, up) << t;
    EXPECT_NEAR(v.rem, rem, 1e-9) << t;
    EXPECT_EQ(v.cycle, cycle) << t;
    EXPECT_EQ(v.next_cycle, cycle + 1) << t;
    EXPECT_EQ(v.span, 153);
  }
  // Before its first spawn at 120 the item is in cycle -1 and counts down to that spawn: 120 - 20
  // = 100.
  ItemView before = TimerModel::auto_view(find_map("construct")->items[2], 20);
  EXPECT_EQ(before.cycle, -1);
  EXPECT_EQ(before.next_cycle, 0);
  EXPECT_EQ(before.rem, 100);
  EXPECT_EQ(before.span, 120);
}

TEST(TimerModel, ClockRunsOutAtMatchLengthWithoutEvents) {
  FakeClock clock;
  TimerModel model("pit", clock.fn(), &pickup_catalogue());
  const double origin = clock.t;
  model.start();
  // Ticking just short of the end takes the earlier events out of the way, so the empty result at
  // 900 shows that the end of the match suppresses a spawn due at that same instant.
  clock.t = origin + 899.8;
  model.tick();
  clock.t = origin + 900;  // the "due" item spawns at exactly 900
  EXPECT_TRUE(model.tick().empty());
  EXPECT_TRUE(model.ended());
  EXPECT_FALSE(model.running());
  // After the end the clock holds at 900 instead of reading 910.
  clock.t += 10;
  EXPECT_DOUBLE_EQ(model.game_seconds(), 900);
  EXPECT_EQ(model.clock_left(), 0);
  model.start();  // counts on past the end, never stopped again
  clock.t += 20;
  model.tick();
  EXPECT_TRUE(model.running());
  EXPECT_TRUE(model.ended());
  EXPECT_EQ(model.clock_left(), 0);
}

TEST(TimerModel, PauseAndResume) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  model.toggle();
  clock.t += 50;
  model.toggle();
  EXPECT_FALSE(model.running());
  // Paused time does not count: 50 s before the pause and 5 s after it make 55.
  clock.t += 1000;
  EXPECT_DOUBLE_EQ(model.game_seconds(), 50);
  model.start();
  clock.t += 5;
  EXPECT_DOUBLE_EQ(model.game_seconds(), 55);
  model.reset();
  EXPECT_FALSE(model.started());
  EXPECT_EQ(model.game_seconds(), 0);
  EXPECT_EQ(model.map_id(), "pit");
}

TEST(TimerModel, SyncToClock) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  EXPECT_TRUE(model.sync_to_clock(600));
  EXPECT_TRUE(model.started());
  EXPECT_TRUE(model.running());
  EXPECT_DOUBLE_EQ(model.game_seconds(), 300);
  clock.t += 0.2;
  // The model stands at 300.2 and the reading means 900 - 600.5 = 299.5. The gap of 0.7 s is
  // within the default tolerance of 1 s, so nothing moves.
  EXPECT_FALSE(model.sync_to_clock(600.5));

  // Announce something so that a rebuild is visible: sniper up at 306 and its next warning at 439.
  model.sync_to_clock(900 - 305);
  clock.t += 1;
  model.tick();
  // ann_up holds the number of the announced cycle, 306 / 153 = 2. Below it is the marker that
  // survives a correction and is cleared for a new match.
  ASSERT_EQ(model.items()[0].ann_up, 2);

  model.sync_to_clock(900 - 300);         // 6 s back: a correction
  EXPECT_TRUE(model.sync_to_clock(630));  // 30 s back: still the same match
  EXPECT_DOUBLE_EQ(model.game_seconds(), 270);
  EXPECT_EQ(model.items()[0].ann_up, 2);
  model.sync_to_clock(600);
  EXPECT_TRUE(model.sync_to_clock(640));  // 40 s back: a new match
  EXPECT_DOUBLE_EQ(model.game_seconds(), 260);
  EXPECT_FALSE(model.items()[0].ann_up);

  model.pause();
  // The model already stands at 260, which is what 640 means, so the true result here reports the
  // restart and not a shift of the clock.
  EXPECT_TRUE(model.sync_to_clock(640));  // a paused model always takes the reading
  EXPECT_TRUE(model.running());
  // A reading above the match length would give 900 - 1000 = -100, which is clamped to 0.
  EXPECT_TRUE(model.sync_to_clock(1000));
  EXPECT_EQ(model.game_seconds(), 0);
  EXPECT_FALSE(model.sync_to_clock(NAN));
}

TEST(TimerModel, SyncLeavesARunningPickupCountdownAlone) {
  FakeClock clock;
  TimerModel model("pit", clock.fn(), &pickup_catalogue());
  model.start();
  clock.t += 2;
  model.tick();
  ASSERT_TRUE(model.take(0));
  const double deadline = *model.items()[0].deadline;
  clock.t += 3;
  // This moves game time from 5 s to 100 s. The deadline is in clock time, so it must stay where
  // it is.
  model.sync_to_clock(800);
  EXPECT_EQ(*model.items()[0].deadline, deadline);
  model.pause();
  clock.t += 7;
  model.sync_to_clock(700);  // a paused countdown has no deadline and gains one
  // The 7 s of pause cost nothing, since the stored remaining time counts from the moment of the
  // sync that resumes the match.
  EXPECT_EQ(model.items()[1].deadline, clock.t + model.items()[1].remaining);
}

TEST(TimerModel, CycleMap) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  EXPECT_EQ(model.cycle_map(), "construct");
  model.start();
  // Without force, a running match refuses the change and keeps both its map and its clock; with
  // force, the map changes and the match is reset.
  EXPECT_EQ(model.cycle_map(), std::nullopt);
  EXPECT_EQ(model.map_id(), "construct");
  EXPECT_TRUE(model.running());
  EXPECT_EQ(model.cycle_map(1, true), "narrows");
  EXPECT_FALSE(model.started());
  EXPECT_EQ(model.cycle_map(), "guardian");
  EXPECT_EQ(model.cycle_map(-1), "narrows");
}

TEST(TimerModel, ShippedMapsHaveNoPickups) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  EXPECT_FALSE(model.take_first_pickup());
  EXPECT_FALSE(model.take_first_pickup(true));
  // Force does not help with scheduled items, and these refused calls leave the match unstarted,
  // unlike a refused take of a pickup item.
  EXPECT_FALSE(model.take(0, true));
  EXPECT_FALSE(model.force_up(0));
  EXPECT_FALSE(model.started());
}

TEST(TimerModel, PickupAssumedTakenAfterThirtySecondsUp) {
  FakeClock clock;
  TimerModel model("pit", clock.fn(), &pickup_catalogue());
  model.start();
  clock.t += 5;
  model.tick();
  // This first tick, 5 s in, stamps up_at, and the 30 s count from it: 20 paused and 10 running.
  ASSERT_EQ(model.items()[0].up_at, clock.t);
  EXPECT_FALSE(model.take(1));  // counting down, not assumed
  model.pause();                // the 30 s are clock time, pauses included
  clock.t += 20;
  model.start();
  clock.t += 10;
  EXPECT_TRUE(model.tick().empty());
  auto item = model.items()[0];
  EXPECT_FALSE(item.up);
  EXPECT_TRUE(item.assumed);
  EXPECT_EQ(item.span, 120);
  // The assumed pickup is dated back to up_at, so 30 of the 120 s are already gone.
  EXPECT_DOUBLE_EQ(model.item_remaining(0), 90);
  // A reported pickup replaces the assumed one and restarts the full 120 s. After that only force
  // restarts it, and an index out of range fails even with force.
  EXPECT_TRUE(model.take(0));
  EXPECT_DOUBLE_EQ(model.item_remaining(0), 120);
  EXPECT_FALSE(model.take(0));
  EXPECT_TRUE(model.take(0, true));
  EXPECT_FALSE(model.take(7, true));
}

TEST(TimerModel, PickupCountdownWarnsOnceThenComesUp) {
  FakeClock clock;
  TimerModel model("pit", clock.fn(), &pickup_catalogue());
  model.start();
  std::vector<Event> events;
  const double origin = clock.t;
  // The ticks go on to 50 s, so about a hundred of them fall between the warning and the spawn,
  // where a repeated warning would show.
  for (int k = 0; k <= 250; ++k) {
    clock.t = origin + k / 5.0;
    for (const auto& e : model.tick()) {
      if (e.def.key == "camo") events.push_back({k / 5.0, std::string(e.kind_name()), e.def.key});
    }
  }
  EXPECT_EQ(events, (std::vector<Event>{{25, "warn", "camo"}, {45, "up", "camo"}}));
}

TEST(TimerModel, TakeBeforeTheStartStartsTheClockFirst) {
  FakeClock clock;
  TimerModel model("pit", clock.fn(), &pickup_catalogue());
  EXPECT_FALSE(model.take(1));  // the fresh camo is not up: started, but refused
  EXPECT_TRUE(model.running());
  model.reset();
  EXPECT_TRUE(model.take(0));  // the fresh custom is up from the whistle
  EXPECT_TRUE(model.running());
  EXPECT_EQ(model.items()[0].deadline, clock.t + 120);
  EXPECT_TRUE(model.force_up(0));
  EXPECT_TRUE(model.items()[0].up);
}

}  // namespace
}  // namespace quorvel
