// The Redis store against a private redis-server: the same contract as the in-memory store, the same
// bytes, revisions that two stores (two dashboards) publishing at once never share, and Redis away at
// start, lost and back.

#include "redis_room_store.h"

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "memory_room_store.h"
#include "room_store_contract.h"
#include "support/redis_server.h"
#include "support/temp_dir.h"

namespace quorvel::dashboard {
namespace {

using test_support::RedisServer;

// Started by the first caller and kept until the process exits, so the tests that use it pay for
// one server start. They share its data too, which is why each takes keys under its own prefix.
RedisServer& shared_server() {
  static RedisServer server;
  return server;
}

// A store over `url` with keys of its own (a fresh prefix: an empty store in a shared Redis) and the
// clock the calls give.
std::unique_ptr<RedisRoomStore> redis_store(const std::string& url, const std::string& prefix,
                                            std::size_t max_rooms = MAX_ROOMS) {
  RedisStoreOptions o;
  // The result is dereferenced unchecked, so `url` has to be one that parse_redis_url accepts.
  o.address = *parse_redis_url(url);
  o.prefix = prefix;
  o.max_rooms = max_rooms;
  // With Redis's own clock the times passed to each call would be ignored, and expectations such
  // as a revision base or a presence window could not be fixed.
  o.redis_clock = false;
  return std::make_unique<RedisRoomStore>(std::move(o));
}

// The process id keeps two test runs on one Redis apart and the counter keeps stores within a run
// apart, as in "test4711-0:" and then "test4711-1:". Stores meant to share rooms must be handed
// the same string.
std::string fresh_prefix() {
  static std::atomic<int> n{0};
  return "test" + std::to_string(getpid()) + "-" + std::to_string(n++) + ":";
}

INSTANTIATE_TEST_SUITE_P(Redis, RoomStoreContract,
                         ::testing::Values(StoreFactory{
                             "redis",
                             [](std::size_t max_rooms) -> std::unique_ptr<RoomStore> {
                               // A new prefix for each store made: the contract expects to start
                               // with no rooms, and one test counts them from zero.
                               return redis_store(shared_server().url(), fresh_prefix(), max_rooms);
                             }}),
                         factory_name);

// Waits (without asserting how long) until the store reaches Redis again; false after 20 s.
bool reaches_redis(RoomStore& store) {
  // 400 rounds of 50 ms make the 20 s. One try is not enough, because the store attempts a
  // connection at most every RETRY_MS (250 ms), so several rounds in a row may fail without
  // touching the network.
  for (int i = 0; i < 400; ++i) {
    if (store.healthy()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(RedisRoomStore, AnswersTheSameBytesAsTheMemoryStore) {
  MemoryRoomStore memory;
  auto redis = redis_store(shared_server().url(), fresh_prefix());
  // Escaped quotes, characters beyond ASCII, long and extreme numbers, a negative zero and
  // unsorted nested keys: values whose text could change on the way through a store.
  const std::string odd_state =
      R"({"by":"ov1","name":"Zoë \"Z\" 🎯","ch":2,"elapsed":12.345678901234,"big":1e300,"neg":-0.0,)"
      R"("items":[{"id":"os","rem":3.5e-7,"up":false}],"nested":{"z":1,"a":[null,true]}})";
  static const struct {
    bool publish;
    const char* room;
    const char* by;
    const char* name;
    int ch;
    std::string body;
  } steps[] = {
      {false, "SQUAD", "ov1", "Ann", 1, ""},
      {false, "squad", "ov2", "", 1, ""},
      {true, "squad", "ov1", "", 0, odd_state},
      {false, "squad", "ov2", "Bo", 2, ""},
      {false, "squad", "", "", 2, ""},
      {true, "squad", "ov2", "", 0, R"({"by":"ov2","ch":1,"name":"Bo","items":[]})"},
      {false, "squad", "ov1", "Ann", 1, ""},
      {false, "other", "ov9", "Cy", 4, ""},
  };
  long long now = 1'700'000'000'000;
  for (const auto& s : steps) {
    // Eight steps of 137 ms are 1096 ms in all, well inside PEER_TTL_MS, so nobody drops off the
    // roster midway. Moving the clock also makes "at" differ from "now" in the later polls.
    now += 137;
    // An empty `by` in a step means an anonymous poll, sent without id or name. Both stores get
    // the same `now`, which matters because a new room counts its revisions from the clock.
    const auto run = [&](RoomStore& store) {
      if (s.publish) return store.publish(s.room, s.body, now).body.dump();
      return (*s.by ? get(store, s.room, s.by, s.ch, now, s.name)
                    : store.poll(s.room, std::nullopt, std::nullopt, std::to_string(s.ch), now))
          .body.dump();
    };
    // The dumped text is compared, not the parsed values, so key order and number formatting have
    // to agree as well.
    EXPECT_EQ(run(*redis), run(memory)) << s.room << " " << s.by;
  }
}

TEST(RedisRoomStore, TwoStoresPublishingAtOnceNeverShareARevisionNorLoseOne) {
  const std::string prefix = fresh_prefix();
  auto a = redis_store(shared_server().url(), prefix);
  auto b = redis_store(shared_server().url(), prefix);
  // Makes the room before the threads start and gives the revision from which theirs are counted.
  const long long base = get(*a, "squad", "ov0", 1, 1000).body["rev"].get<long long>();
  constexpr int THREADS = 4, EACH = 50;
  // Sized up front, so each thread appends to a vector of its own and no lock is needed.
  std::vector<std::vector<long long>> revs(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      RoomStore& store = t % 2 ? *b : *a;
      // The ids are ov0 to ov3, and ov0 already has its seat from the poll above. That is exactly
      // CHANNEL_SEATS clients, so all stay on channel 1; a fifth would be moved to another channel
      // with its own count.
      const std::string by = "ov" + std::to_string(t);
      for (int i = 0; i < EACH; ++i) {
        const Answer answer = store.publish("squad", Json{{"by", by}, {"ch", 1}, {"i", i}}.dump(), 1000 + i);
        if (answer.status == 200) revs[t].push_back(answer.body["rev"].get<long long>());
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<long long> seen;
  for (const auto& r : revs) {
    EXPECT_EQ(r.size(), std::size_t{EACH});
    seen.insert(r.begin(), r.end());
  }
  EXPECT_EQ(seen.size(), std::size_t{THREADS * EACH});
  // 200 distinct revisions running from base + 1 to base + 200 leave no room for a gap, so no
  // publish was lost or counted twice.
  EXPECT_EQ(*seen.begin(), base + 1);
  EXPECT_EQ(*seen.rbegin(), base + THREADS * EACH);
  // A reader (no seat: channel 1 is full) sees the last revision.
  EXPECT_EQ(b->poll("squad", std::nullopt, std::nullopt, "1", 2000).body["rev"], base + THREADS * EACH);
}

TEST(RedisRoomStore, FailsWhileRedisIsAwayAndKeepsWhatItAcknowledged) {
  // The append-only file is what lets the acknowledged publish outlive the kill further down.
  RedisServer server(/*append_only=*/true);
  // Read while the server runs, because the store's address is fixed at construction and must
  // still be right after each restart.
  const int port = server.port();
  server.stop(SIGKILL);
  auto store = redis_store("redis://127.0.0.1:" + std::to_string(port), "t:");

  // Away at start: every request fails, nothing is made up.
  EXPECT_FALSE(store->healthy());
  EXPECT_EQ(get(*store, "squad", "ov1", 1, 1000).status, 503);
  EXPECT_EQ(post(*store, "squad", "ov1", 1, 1000).status, 503);
  EXPECT_FALSE(store->room_count(1000));
  EXPECT_GT(store->errors(), 0u);

  server.start();
  ASSERT_TRUE(reaches_redis(*store));
  const Answer acked = post(*store, "squad", "ov1", 1, 2000, 42);
  ASSERT_EQ(acked.status, 200);

  // Lost mid-run (killed: nothing flushed on the way out) and back on the same files.
  server.stop(SIGKILL);
  const Answer while_lost = get(*store, "squad", "ov2", 1, 2500);
  EXPECT_EQ(while_lost.status, 503);
  EXPECT_TRUE(while_lost.body.contains("error"));
  server.start();
  ASSERT_TRUE(reaches_redis(*store));
  const Answer after = get(*store, "squad", "ov2", 1, 3000);
  ASSERT_EQ(after.status, 200);
  // An equal revision and the old state show that the room came back from disk: a room made anew
  // would have a null state. The poll that failed in between left no trace in the count.
  EXPECT_EQ(after.body["rev"], acked.body["rev"]);
  EXPECT_EQ(after.body["state"]["elapsed"], 42);
  EXPECT_EQ(after.body["by"], "ov1");
}

TEST(RedisRoomStore, ReachesARedisThatWantsAPasswordOnlyWithIt) {
  RedisServer server(/*append_only=*/false, "s3cret pass");
  const std::string url = "redis://127.0.0.1:" + std::to_string(server.port());
  EXPECT_FALSE(redis_store(url, "t:")->healthy());
  EXPECT_FALSE(redis_store("redis://:wrong@127.0.0.1:" + std::to_string(server.port()), "t:")->healthy());

  test_support::TempDir dir;
  const std::string file = (dir.path() / "redis-password").string();
  // The temporary stream is closed at the end of this statement, so the text is on file before it
  // is read. The line ending must be dropped on reading, or the password would not match the
  // server's.
  std::ofstream(file) << "s3cret pass\n";
  std::string error;
  const std::optional<std::string> password = read_redis_password(file, &error);
  ASSERT_TRUE(password) << error;
  RedisStoreOptions o;
  o.address = *parse_redis_url(url);
  o.address.password = *password;
  o.redis_clock = false;
  RedisRoomStore store(std::move(o));
  EXPECT_TRUE(store.healthy());
  // A publish as well as the health check, so that the store's script is also run over a
  // connection that logged in with the password.
  EXPECT_EQ(post(store, "squad", "ov1", 1, 1000).status, 200);
}

}  // namespace
}  // namespace quorvel::dashboard
