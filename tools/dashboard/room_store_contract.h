#pragma once
// What every room store must do, as one suite of tests run against each store: the in-memory one in the
// unit tests, the Redis one where a Redis server runs. A test gets a fresh, empty store from the factory.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "room_store.h"

namespace quorvel::dashboard {

struct StoreFactory {
  std::string name;
  std::function<std::unique_ptr<RoomStore>(std::size_t max_rooms)> make;
};

class RoomStoreContract : public ::testing::TestWithParam<StoreFactory> {
 protected:
  std::unique_ptr<RoomStore> make(std::size_t max_rooms = MAX_ROOMS) { return GetParam().make(max_rooms); }
};

using Opt = std::optional<std::string>;

inline Answer get(RoomStore& store, const char* room, const char* by, int ch, long long now,
                  const char* name = "p") {
  return store.poll(room, by ? Opt(by) : std::nullopt, Opt(name), Opt(std::to_string(ch)), now);
}

inline Answer post(RoomStore& store, const char* room, const char* by, int ch, long long now,
                   double elapsed = 0) {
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

inline std::string factory_name(const ::testing::TestParamInfo<StoreFactory>& info) {
  return info.param.name;
}

}  // namespace quorvel::dashboard
