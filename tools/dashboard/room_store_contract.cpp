/*
 * States the behaviour each room store has to share, as parameterized tests that run once for
 * every store factory a test file instantiates them with. Each test makes a store of its own and
 * passes the time into every call, so expiry is reached by giving a later number, not by waiting.
 * Times within a test therefore go forward, and the gaps between them are chosen against
 * PEER_TTL_MS. Revisions are compared with one read earlier, because a new room's count starts
 * from the clock.
 */
#include "room_store_contract.h"

namespace quorvel::dashboard {
namespace {

TEST_P(RoomStoreContract, BadPollsAnswer400AndChangeNothing) {
  // The long values are one over their limits: 17 letters for a room, 41 bytes for an id, 65 for a
  // name. "\xc3" is a lead byte with nothing after it, and the room ending in "\xc3\xa4" is valid
  // UTF-8 but not ASCII.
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
  auto made = make();
  RoomStore& store = *made;
  for (const auto& c : cases) {
    const Answer a = store.poll(c.room, c.by, c.name, c.ch, 1000);
    EXPECT_EQ(a.status, 400) << c.room << " " << c.by.value_or("-") << " " << c.ch.value_or("-");
    EXPECT_TRUE(a.body.contains("error")) << a.body.dump();
  }
  // The cases that name the valid room "squad" must not have made it either.
  EXPECT_EQ(store.room_count(1000), 0u);
}

TEST_P(RoomStoreContract, BadPublishesAnswer400AndKeepTheStoredState) {
  // The padding alone is MAX_BODY bytes, so that case is over the limit once the rest of the
  // object is added. Other cases are valid JSON with one field of the wrong kind or range.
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
  auto made = make();
  RoomStore& store = *made;
  ASSERT_EQ(post(store, "squad", "ov1", 1, 1000, 12).status, 200);
  // Read by another client after a good publish, so there is a revision and a state that a wrongly
  // accepted body would change.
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

TEST_P(RoomStoreContract, EachChannelCountsItsOwnRevisionsAndKeepsItsPublisher) {
  auto made = make();
  RoomStore& store = *made;
  // Polled in capitals and published to in lower case below: the revisions only line up if both
  // reach one room.
  const Answer first = get(store, "SQUAD", "ov1", 1, 5000);
  EXPECT_TRUE(first.body["state"].is_null());
  EXPECT_FALSE(first.body.contains("at"));
  const auto base = first.body["rev"].get<long long>();

  const Answer p1 = post(store, "squad", "ov1", 1, 6000, 10);
  EXPECT_EQ(p1.body["rev"], base + 1);
  EXPECT_EQ(p1.body["now"], 6000);
  EXPECT_EQ(post(store, "squad", "ov1", 1, 6100, 11).body["rev"], base + 2);
  // Channel 2 also answers base + 1: the channels of a room start from the same number, and the
  // two publishes on channel 1 did not move this one.
  EXPECT_EQ(post(store, "squad", "ov2", 2, 6200, 50).body["rev"], base + 1);

  const Answer on1 = get(store, "squad", "ov3", 1, 7000);
  EXPECT_EQ(on1.body["rev"], base + 2);
  EXPECT_EQ(on1.body["by"], "ov1");
  // The time of the last publish on the channel (6100), not of this poll and not of the later
  // publish on channel 2.
  EXPECT_EQ(on1.body["at"], 6100);
  EXPECT_EQ(on1.body["now"], 7000);
  EXPECT_EQ(on1.body["state"]["elapsed"], 11);
  // The same client asks for another channel and is moved there, since its place lasts only while
  // it keeps asking for it.
  const Answer on2 = get(store, "squad", "ov3", 2, 7001);
  EXPECT_EQ(on2.body["by"], "ov2");
  EXPECT_EQ(on2.body["state"]["elapsed"], 50);
}

TEST_P(RoomStoreContract, AFullChannelSendsNewcomersToTheEmptiestOne) {
  auto made = make();
  RoomStore& store = *made;
  for (const char* by : {"a1", "a2", "a3", "a4"})
    EXPECT_EQ(get(store, "squad", by, 1, 1000).body["channel"], 1);
  // Puts one client on channel 2, so that "emptiest" and "next in number" give different answers
  // for the fifth client.
  EXPECT_EQ(get(store, "squad", "b1", 2, 1000).body["channel"], 2);
  // Channel 1 is full: the fifth goes to the emptiest channel, 3 (2 has one, 3 and 4 none: lowest wins).
  EXPECT_EQ(get(store, "squad", "a5", 1, 1001).body["channel"], 3);
  // Those already seated keep their seats.
  EXPECT_EQ(get(store, "squad", "a1", 1, 1002).body["channel"], 1);
  // Once the others have gone quiet, the seat is free again.
  for (const char* by : {"a1", "a5"}) get(store, "squad", by, 1, 1000 + PEER_TTL_MS + 10);
  // At 6020 only a1 shares channel 1 with a5: a2 to a4 were last heard at 1000, which is 5020 ms
  // ago and past the 5000 ms window.
  EXPECT_EQ(get(store, "squad", "a5", 1, 1000 + PEER_TTL_MS + 20).body["channel"], 1);
}

TEST_P(RoomStoreContract, RosterListsWhoIsPresentWithNameAndChannel) {
  auto made = make();
  RoomStore& store = *made;
  get(store, "squad", "ov1", 1, 1000, "Ann");
  get(store, "squad", "ov2", 3, 2000, "Bo");
  store.poll("squad", std::nullopt, std::nullopt, std::nullopt, 2500);  // an anonymous reader takes no seat
  // With an empty name the roster shows the client id instead, hence "ov3" in the expected list.
  Answer a = get(store, "squad", "ov3", 1, 3000, "");
  EXPECT_EQ(a.body["peers"], 3);
  EXPECT_EQ(a.body["roster"],
            Json::parse(R"([{"name":"Ann","ch":1},{"name":"Bo","ch":3},{"name":"ov3","ch":1}])"));
  // Ann's last word was 1000: gone at 1000 + PEER_TTL_MS.
  a = get(store, "squad", "ov3", 1, 1000 + PEER_TTL_MS, "");
  // At 6000 Ann has been silent for exactly 5000 ms, which already counts as gone, while Bo's 4000
  // ms keeps him listed. Bo then moves up to be the first entry, as the roster keeps the order of
  // arrival.
  EXPECT_EQ(a.body["peers"], 2);
  EXPECT_EQ(a.body["roster"][0]["name"], "Bo");
}

TEST_P(RoomStoreContract, RoomCountIsBounded) {
  constexpr std::size_t max_rooms = 30;
  auto made = make(max_rooms);
  RoomStore& store = *made;
  for (std::size_t i = 0; i < max_rooms; ++i) {
    ASSERT_EQ(get(store, ("r" + std::to_string(i)).c_str(), "ov1", 1, 1000).status, 200);
  }
  // Asked at the same instant as the others, so no room can have expired to make place.
  const Answer full = get(store, "onemore", "ov1", 1, 1000);
  EXPECT_EQ(full.status, 503);
  EXPECT_TRUE(full.body.contains("error"));
  EXPECT_EQ(get(store, "r7", "ov1", 1, 1000).status, 200);  // existing rooms still served
  // The refused room is not counted, so a failed request does not use up the bound.
  EXPECT_EQ(store.room_count(1000), max_rooms);
}

TEST_P(RoomStoreContract, ClientsCountWhileHeardFromAndAFullRoomStillServesNewcomersUnlisted) {
  auto made = make();
  RoomStore& store = *made;
  // 64 clients on four channels are far more than four each: CHANNEL_SEATS steers where a client
  // goes but turns nobody away. MAX_PEERS is what limits the roster.
  for (std::size_t i = 0; i < MAX_PEERS; ++i) get(store, "big", ("c" + std::to_string(i)).c_str(), 1, 1000);
  // The newcomer still gets an answer, but is neither counted in "peers" nor listed.
  const Answer extra = get(store, "big", "latecomer", 2, 1001, "Late");
  EXPECT_EQ(extra.status, 200);
  EXPECT_EQ(extra.body["peers"], MAX_PEERS);
  for (const Json& entry : extra.body["roster"]) EXPECT_NE(entry["name"], "Late");
  get(store, "small", "s1", 1, 1000);
  // 64 from "big" and one from "small" make 65; the unlisted latecomer is left out here as well.
  EXPECT_EQ(store.client_count(1001), MAX_PEERS + 1);
  EXPECT_EQ(store.room_count(1001), 2u);
  get(store, "small", "s1", 1, 1000 + PEER_TTL_MS);  // every other client has been quiet for PEER_TTL_MS
  // The clients of "big" were last heard exactly PEER_TTL_MS ago and drop out, though nobody has
  // polled that room since. Only s1, heard at this very moment, remains.
  EXPECT_EQ(store.client_count(1000 + PEER_TTL_MS), 1u);
}

TEST_P(RoomStoreContract, APublishWithoutAClientIdStoresTheStateUnderNoName) {
  auto made = make();
  RoomStore& store = *made;
  const Answer stored = store.publish("squad", R"({"map":"pit","ch":3})", 2000);
  ASSERT_EQ(stored.status, 200);
  // The channel asked for is honoured without an id, yet no seat is taken, so "peers" stays 0.
  EXPECT_EQ(stored.body["channel"], 3);
  EXPECT_EQ(stored.body["peers"], 0);
  const Answer seen = get(store, "squad", "ov1", 3, 2001);
  // The field is there and empty, not missing: "by" and "at" come with any stored state.
  EXPECT_EQ(seen.body["by"], "");
  EXPECT_EQ(seen.body["state"], Json::parse(R"({"map":"pit","ch":3})"));
  // Polling shows the revision the publish was given and does not raise it.
  EXPECT_EQ(seen.body["rev"], stored.body["rev"]);
}

}  // namespace
}  // namespace quorvel::dashboard
