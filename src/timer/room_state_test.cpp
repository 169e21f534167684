/*
 * Exercises the exchange of room state: what to_payload writes and what apply_remote takes over. A
 * fake clock makes each expected second exact. Tests on the shipped catalogue cover scheduled
 * items, which follow from the game time, while those on pickup_catalogue cover countdowns that
 * are adopted item by item. The last test feeds malformed and extreme values and checks that the
 * model stays finite.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/pickup_catalogue.h"
#include "timer/timer_model.h"

namespace quorvel {
namespace {

using test_support::FakeClock;
using test_support::pickup_catalogue;

// The empty item list matches no map used here, so this state moves the clock and leaves the items
// alone unless a test fills the list in.
Json running_state(double elapsed) {
  return Json::parse(R"({"by":"ov00000001","map":"pit","running":true,"ended":false,"elapsed":)" +
                     std::to_string(elapsed) + R"(,"items":[]})");
}

TEST(RoomState, PayloadOfAFreshPitModel) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  // Comparing the dumped text also pins the key order. The third item has its first spawn at 15 s,
  // so it starts down with 15 as both remainder and span.
  EXPECT_EQ(model.to_payload("ov12345678").dump(),
            R"({"by":"ov12345678","map":"pit","running":false,"ended":false,"elapsed":0.0,"items":[)"
            R"({"up":true,"rem":0.0,"span":153.0,"upFor":0.0},)"
            R"({"up":true,"rem":0.0,"span":183.0,"upFor":0.0},)"
            R"({"up":false,"rem":15.0,"span":15.0,"upFor":0.0}]})");
}

TEST(RoomState, AdoptsTheClockAgedOnlyWhileRunning) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  // The state is 2.5 s old and its clock was running, so 100 becomes 102.5.
  model.apply_remote(running_state(100), 2.5);
  EXPECT_DOUBLE_EQ(model.game_seconds(), 102.5);
  EXPECT_TRUE(model.running());
  EXPECT_TRUE(model.started());
  clock.t += 1;
  EXPECT_DOUBLE_EQ(model.game_seconds(), 103.5);

  Json stopped = running_state(100);
  stopped["running"] = false;
  // The same age adds nothing to a stopped clock; it still counts as started because elapsed is
  // above 0.
  model.apply_remote(stopped, 2.5);
  EXPECT_DOUBLE_EQ(model.game_seconds(), 100);
  EXPECT_FALSE(model.running());
  EXPECT_TRUE(model.started());

  model.start();
  // Not running with 0 elapsed is how a room says the match has not begun, so this undoes the
  // local start.
  model.apply_remote(Json{{"running", false}, {"elapsed", 0}}, 1);
  EXPECT_FALSE(model.started());
  EXPECT_EQ(model.game_seconds(), 0);

  // The number 0 reads as false, just like a missing flag.
  model.apply_remote(Json{{"running", 0}, {"ended", true}, {"elapsed", 900}}, 1);
  EXPECT_TRUE(model.ended());
  EXPECT_FALSE(model.running());
  EXPECT_EQ(model.game_seconds(), 900);
}

TEST(RoomState, SwitchesToAKnownMapAndKeepsItForAnUnknownOne) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  Json state = running_state(40);
  // The map switch rebuilds the items, which is why there are two of them although the state sends
  // none.
  state["map"] = "narrows";
  model.apply_remote(state, 0);
  EXPECT_EQ(model.map_id(), "narrows");
  EXPECT_EQ(model.items().size(), 2u);
  EXPECT_DOUBLE_EQ(model.game_seconds(), 40);

  state["map"] = "zanzibar";
  state["elapsed"] = 70;
  model.apply_remote(state, 0);
  EXPECT_EQ(model.map_id(), "narrows");
  EXPECT_DOUBLE_EQ(model.game_seconds(), 70);
}

TEST(RoomState, PickupItemsFollowTheRoom) {
  FakeClock clock;
  TimerModel model("pit", clock.fn(), &pickup_catalogue());
  model.start();
  clock.t += 1;
  model.tick();
  ASSERT_TRUE(model.take(0));
  // This leaves 20 s, exactly WARN_AT, and the limit itself still warns.
  clock.t += 100;  // 20 s left: warned
  model.tick();
  ASSERT_TRUE(model.items()[0].warned);

  auto adopt = [&](Json item, double age) {
    Json state = running_state(200);
    // Items are adopted by position and only when the counts agree, so empty objects fill the
    // other two places.
    state["items"] = Json::array({std::move(item), Json::object(), Json::object()});
    model.apply_remote(state, age);
  };
  // 50 s aged by 2 gives 48. That is more than one second above the 20 s left locally, which marks
  // a new countdown.
  adopt(Json{{"up", false}, {"rem", 50}, {"span", 120}}, 2);
  EXPECT_DOUBLE_EQ(model.item_remaining(0), 48);
  EXPECT_FALSE(model.items()[0].warned);  // re-armed: the room restarted the countdown

  // The item was up for 10 s when sent and the state is 2 s old, so it appeared 12 s ago.
  adopt(Json{{"up", true}, {"upFor", 10}}, 2);
  EXPECT_TRUE(model.items()[0].up);
  EXPECT_DOUBLE_EQ(*model.items()[0].up_at, clock.t - 12);

  // Ageing takes 1 - 2 below zero, which is held at 0. The next tick then reports the item up
  // without a warning, since a warning needs time left.
  adopt(Json{{"up", false}, {"rem", 1}}, 2);
  EXPECT_EQ(model.item_remaining(0), 0);
  EXPECT_EQ(model.items()[0].span, 120);  // no span given: the interval
  std::vector<EventKind> custom_events;   // the other items' own countdowns don't matter here
  for (const TimerEvent& e : model.tick())
    if (e.def.key == "custom") custom_events.push_back(e.kind);
  EXPECT_EQ(custom_events, std::vector<EventKind>{EventKind::up});

  // An unknown map keeps the local one, but a matching item count still applies by position.
  Json state = running_state(10);
  state["map"] = "unknown";
  state["items"] =
      Json::array({Json{{"up", false}, {"rem", 70}, {"span", 80}}, Json::object(), Json::object()});
  model.apply_remote(state, 0);
  EXPECT_DOUBLE_EQ(model.item_remaining(0), 70);
  EXPECT_EQ(model.items()[0].span, 80);

  // A different item count moves the clock only.
  state["items"] = Json::array({Json{{"rem", 5}}});
  // The sent rem of 5 must not reach item 0, which keeps its 70 s.
  state["elapsed"] = 33;
  model.apply_remote(state, 0);
  EXPECT_DOUBLE_EQ(model.item_remaining(0), 70);
  EXPECT_DOUBLE_EQ(model.game_seconds(), 33);
}

TEST(RoomState, ScheduledItemsFollowTheAdoptedClockOnly) {
  FakeClock clock;
  TimerModel model("pit", clock.fn());
  model.start();
  clock.t += 160;
  model.tick();
  const auto before = model.items();
  Json state = running_state(10);
  // These values contradict the schedule on purpose, so any that leaked in would show.
  state["items"] = Json::array({Json{{"up", false}, {"rem", 3}}, Json{{"up", true}}, Json{{"rem", 99}}});
  model.apply_remote(state, 0);
  const auto after = model.items();
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].ann_up, before[i].ann_up);
    EXPECT_EQ(after[i].remaining, before[i].remaining);
  }
  // The adopted time of 10 s gives 153 - 10 = 143, not the 3 s that was sent.
  EXPECT_DOUBLE_EQ(model.view(0).rem, 143);
}

TEST(RoomState, RoundTripBetweenTwoModels) {
  FakeClock clock;
  TimerModel a("construct", clock.fn());
  // Starting on another map shows that the payload alone is enough to bring b in line. Both models
  // share one clock, so the age is 0.
  TimerModel b("pit", clock.fn());
  a.start();
  clock.t += 75;
  b.apply_remote(a.to_payload("ov1"), 0);
  EXPECT_EQ(b.to_payload("ov1"), a.to_payload("ov1"));
}

TEST(RoomState, HostileValuesAreIgnoredOrClamped) {
  const Json cases[] = {
      Json::parse(R"([1,2,3])"),
      Json::parse(R"("pit")"),
      Json::parse(R"({"map":7,"running":"yes","ended":[],"elapsed":"100","items":{"0":1}})"),
      Json::parse(R"({"running":true,"elapsed":-50,"items":[1,"x"]})"),
      Json::parse(R"({"running":true,"elapsed":1e308,"items":[{"up":false,"rem":1e308,"span":-4},null]})"),
      Json::parse(R"({"running":true,"elapsed":null,"items":[{"up":true,"upFor":1e300},{"rem":-1}]})"),
      Json{{"running", true}, {"elapsed", NAN}, {"items", Json::array({Json{{"rem", INFINITY}}, 1})}},
  };
  for (const Json& state : cases) {
    FakeClock clock;
    TimerModel model("pit", clock.fn(), &pickup_catalogue());
    // A negative or non-finite age counts as 0 and a huge one is capped, so none of them can push
    // the clock out of range.
    for (double age : {0.0, -1.0, double(NAN), double(INFINITY), 1e300}) {
      model.apply_remote(state, age);
      const double t = model.game_seconds();
      EXPECT_TRUE(std::isfinite(t) && t >= 0 && t <= 2e6) << state.dump();
      EXPECT_TRUE(std::isfinite(model.item_remaining(0))) << state.dump();
      clock.t += 1;
      model.tick();
      EXPECT_NO_THROW(model.to_payload("ov").dump());
    }
  }
}

}  // namespace
}  // namespace quorvel
