#pragma once
// The rooms kept in this process's memory: the default, for one dashboard on its own. Everything is lost
// when the process ends. Thread-safe: every call takes the store's lock.

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "room_store.h"

namespace quorvel::dashboard {

class MemoryRoomStore final : public RoomStore {
 public:
  explicit MemoryRoomStore(std::size_t max_rooms = MAX_ROOMS) : max_rooms_(max_rooms) {}

  std::optional<std::size_t> room_count(long long now_ms) override;
  std::optional<std::size_t> client_count(long long now_ms) override;
  bool healthy() override { return true; }
  const char* kind() const override { return "memory"; }

 protected:
  Outcome poll_seat(const Seat& seat, long long now_ms) override;
  Outcome publish_seat(const Seat& seat, const std::string& state, long long now_ms) override;

 private:
  struct Peer {
    std::string by;
    std::string name;
    int channel = 1;
    long long seen_ms = 0;
  };
  struct Channel {
    long long rev = 0;
    std::string state;  // empty until the first publish
    std::string by;
    long long at_ms = 0;
  };
  struct Room {
    std::array<Channel, CHANNEL_COUNT> channels;
    std::vector<Peer> peers;  // in order of arrival
    long long used_ms = 0;
  };

  // The room, made when missing; nullptr when the store is full.
  Room* room_locked(const std::string& code, long long now_ms);
  int place_locked(Room& room, const Seat& seat, long long now_ms);
  RoomView view_locked(const Room& room, int channel, long long now_ms) const;
  void sweep_locked(long long now_ms);

  const std::size_t max_rooms_;
  std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  long long last_sweep_ms_ = 0;
};

}  // namespace quorvel::dashboard
