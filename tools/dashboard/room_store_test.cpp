#include "room_store.h"

#include <gtest/gtest.h>

namespace quorvel::dashboard {
namespace {

using Opt = std::optional<std::string>;

Answer get(RoomStore& store, const char* room, const char* by, int ch, long long now,
           const char* name = "p") {
  return store.poll(room, by ? Opt(by) : std::nullopt, Opt(name), Opt(std::to_string(ch)), now);
}

Answer post(RoomStore& store, const char* room, const char* by, int ch, long long now, double elapsed = 0) {
  const Json body{{"by", by},
                  {"map", "pit"},
                  {"running", true},
                  {"ended", false},
                  {"elapsed", elapsed},
                  {"items", Json::array()},
                  {"name", std::string("n-") + by},
                  {"ch", ch}};
  return store.publish(room, body.dump(), now);
}

TEST(RoomStore, BadPollsAnswer400AndChangeNothing) {
  static const struct {
    const char* room;
    Opt by, name, ch;
  } cases[] = {
      {"", "ov1", "a", "1"},
      {"a b", "ov1", "a", "1"},
      {"abcdefghijklmnopq", "ov1", "a", "1"},
      {"sq/ad", "ov1", "a", "1"},
      {"squ\xc3\xa4", "ov1", "a", "1"},
      {"squad", "ov 1", "a", "1"},
      {"squad", std::string(41, 'x'), "a", "1"},
      {"squad", "ov1", std::string(65, 'n'), "1"},
      {"squad", "ov1", "a\nb", "1"},
      {"squad", "ov1", "\xff\xfe", "1"},
      {"squad", "ov1", "\xc3", "1"},
      {"squad", "ov1", "\xed\xa0\x80", "1"},  // a UTF-16 surrogate
      {"squad", "ov1", "a", "0"},
      {"squad", "ov1", "a", "5"},
      {"squad", "ov1", "a", "1.0"},
      {"squad", "ov1", "a", ""},
  };
  RoomStore store;
  for (const auto& c : cases) {
    const Answer a = store.poll(c.room, c.by, c.name, c.ch, 1000);
    EXPECT_EQ(a.status, 400) << c.room << " " << c.by.value_or("-") << " " << c.ch.value_or("-");
    EXPECT_TRUE(a.body.contains("error")) << a.body.dump();
  }
  EXPECT_EQ(store.room_count(), 0u);
}

TEST(RoomStore, BadPublishesAnswer400AndKeepTheStoredState) {
  static const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"not json", "{\"by\":"},
      {"array", "[1,2]"},
      {"text", "\"state\""},
      {"too large", Json{{"by", "ov1"}, {"pad", std::string(MAX_BODY, 'x')}}.dump()},
      {"by not text", R"({"by":7,"ch":1})"},
      {"by with blanks", R"({"by":"o v","ch":1})"},
      {"channel 9", R"({"by":"ov1","ch":9})"},
      {"channel text", R"({"by":"ov1","ch":"1"})"},
      {"name not text", R"({"by":"ov1","ch":1,"name":[1]})"},
      {"items not a list", R"({"by":"ov1","ch":1,"items":{}})"},
  };
  RoomStore store;
  ASSERT_EQ(post(store, "squad", "ov1", 1, 1000, 12).status, 200);
  const Answer before = get(store, "squad", "ov2", 1, 1001);
  for (const auto& c : cases) {
    const Answer a = store.publish("squad", c.body, 1002);
    EXPECT_EQ(a.status, 400) << c.what;
    EXPECT_TRUE(a.body.contains("error")) << c.what;
  }
  EXPECT_EQ(store.publish("bad code", R"({"by":"ov1"})", 1002).status, 400);
  const Answer after = get(store, "squad", "ov2", 1, 1003);
  EXPECT_EQ(after.body["rev"], before.body["rev"]);
  EXPECT_EQ(after.body["state"], before.body["state"]);
}

TEST(RoomStore, EachChannelCountsItsOwnRevisionsAndKeepsItsPublisher) {
  RoomStore store;
  const Answer first = get(store, "SQUAD", "ov1", 1, 5000);
  EXPECT_TRUE(first.body["state"].is_null());
  EXPECT_FALSE(first.body.contains("at"));
  const auto base = first.body["rev"].get<long long>();

  const Answer p1 = post(store, "squad", "ov1", 1, 6000, 10);
  EXPECT_EQ(p1.body["rev"], base + 1);
  EXPECT_EQ(p1.body["now"], 6000);
  EXPECT_EQ(post(store, "squad", "ov1", 1, 6100, 11).body["rev"], base + 2);
  EXPECT_EQ(post(store, "squad", "ov2", 2, 6200, 50).body["rev"], base + 1);

  const Answer on1 = get(store, "squad", "ov3", 1, 7000);
  EXPECT_EQ(on1.body["rev"], base + 2);
  EXPECT_EQ(on1.body["by"], "ov1");
  EXPECT_EQ(on1.body["at"], 6100);
  EXPECT_EQ(on1.body["now"], 7000);
  EXPECT_EQ(on1.body["state"]["elapsed"], 11);
  const Answer on2 = get(store, "squad", "ov3", 2, 7001);
  EXPECT_EQ(on2.body["by"], "ov2");
  EXPECT_EQ(on2.body["state"]["elapsed"], 50);
}

TEST(RoomStore, AFullChannelSendsNewcomersToTheEmptiestOne) {
  RoomStore store;
  for (const char* by : {"a1", "a2", "a3", "a4"})
    EXPECT_EQ(get(store, "squad", by, 1, 1000).body["channel"], 1);
  EXPECT_EQ(get(store, "squad", "b1", 2, 1000).body["channel"], 2);
  // Channel 1 is full: the fifth goes to the emptiest channel, 3 (2 has one, 3 and 4 none: lowest wins).
  EXPECT_EQ(get(store, "squad", "a5", 1, 1001).body["channel"], 3);
  // Those already seated keep their seats.
  EXPECT_EQ(get(store, "squad", "a1", 1, 1002).body["channel"], 1);
  // Once the others have gone quiet, the seat is free again.
  for (const char* by : {"a1", "a5"}) get(store, "squad", by, 1, 1000 + PEER_TTL_MS + 10);
  EXPECT_EQ(get(store, "squad", "a5", 1, 1000 + PEER_TTL_MS + 20).body["channel"], 1);
}

TEST(RoomStore, RosterListsWhoIsPresentWithNameAndChannel) {
  RoomStore store;
  get(store, "squad", "ov1", 1, 1000, "Ann");
  get(store, "squad", "ov2", 3, 2000, "Bo");
  store.poll("squad", std::nullopt, std::nullopt, std::nullopt, 2500);  // an anonymous reader takes no seat
  Answer a = get(store, "squad", "ov3", 1, 3000, "");
  EXPECT_EQ(a.body["peers"], 3);
  EXPECT_EQ(a.body["roster"],
            Json::parse(R"([{"name":"Ann","ch":1},{"name":"Bo","ch":3},{"name":"ov3","ch":1}])"));
  // Ann's last word was 1000: gone at 1000 + PEER_TTL_MS.
  a = get(store, "squad", "ov3", 1, 1000 + PEER_TTL_MS, "");
  EXPECT_EQ(a.body["peers"], 2);
  EXPECT_EQ(a.body["roster"][0]["name"], "Bo");
}

TEST(RoomStore, IdleRoomsExpireAndComeBackCountingAboveTheOldRevisions) {
  RoomStore store;
  get(store, "old", "ov1", 1, 1000);
  for (int i = 0; i < 5; ++i) post(store, "old", "ov1", 1, 1000 + i);
  const auto last = post(store, "old", "ov1", 1, 1010).body["rev"].get<long long>();
  get(store, "other", "ov2", 1, 1010 + ROOM_TTL_MS);  // any request sweeps
  EXPECT_EQ(store.room_count(), 1u);
  const Answer again = get(store, "old", "ov1", 1, 1010 + ROOM_TTL_MS + 1);
  EXPECT_TRUE(again.body["state"].is_null());
  EXPECT_GT(again.body["rev"].get<long long>(), last);
}

TEST(RoomStore, RoomCountIsBounded) {
  RoomStore store;
  for (std::size_t i = 0; i < MAX_ROOMS; ++i) {
    ASSERT_EQ(get(store, ("r" + std::to_string(i)).c_str(), "ov1", 1, 1000).status, 200);
  }
  const Answer full = get(store, "onemore", "ov1", 1, 1000);
  EXPECT_EQ(full.status, 503);
  EXPECT_TRUE(full.body.contains("error"));
  EXPECT_EQ(get(store, "r7", "ov1", 1, 1000).status, 200);  // existing rooms still served
}

TEST(RoomCode, LettersAndDigitsInLowerCase) {
  EXPECT_EQ(room_code("SQUAD1").value_or("-"), "squad1");
  EXPECT_EQ(room_code("a").value_or("-"), "a");
  EXPECT_FALSE(room_code("a-b"));
  EXPECT_FALSE(room_code(""));
}

}  // namespace
}  // namespace quorvel::dashboard
