/*
 * Runs the shared contract suite against the in-memory store and separately checks room expiry,
 * with the times passed in so nothing waits, and the normalising of room codes.
 */
#include "memory_room_store.h"
#include "room_store_contract.h"

namespace quorvel::dashboard {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, RoomStoreContract,
                         ::testing::Values(StoreFactory{"memory",
                                                        [](std::size_t max_rooms) {
                                                          return std::make_unique<MemoryRoomStore>(max_rooms);
                                                        }}),
                         factory_name);

TEST(MemoryRoomStore, IdleRoomsExpireAndComeBackCountingAboveTheOldRevisions) {
  MemoryRoomStore store;
  get(store, "old", "ov1", 1, 1000);
  for (int i = 0; i < 5; ++i) post(store, "old", "ov1", 1, 1000 + i);
  const auto last = post(store, "old", "ov1", 1, 1010).body["rev"].get<long long>();
  get(store, "other", "ov2", 1, 1010 + ROOM_TTL_MS);  // any request sweeps
  // The old room was last posted to at 1010, so here it has been idle for exactly ROOM_TTL_MS and
  // must already be gone; only "other" is counted.
  EXPECT_EQ(store.room_count(1010 + ROOM_TTL_MS), 1u);
  const Answer again = get(store, "old", "ov1", 1, 1010 + ROOM_TTL_MS + 1);
  EXPECT_TRUE(again.body["state"].is_null());
  EXPECT_GT(again.body["rev"].get<long long>(), last);
}

TEST(RoomCode, LettersAndDigitsInLowerCase) {
  // value_or turns a refused code into "-", so the comparison fails instead of reading an empty
  // optional.
  EXPECT_EQ(room_code("SQUAD1").value_or("-"), "squad1");
  EXPECT_EQ(room_code("a").value_or("-"), "a");
  EXPECT_FALSE(room_code("a-b"));
  EXPECT_FALSE(room_code(""));
}

}  // namespace
}  // namespace quorvel::dashboard
