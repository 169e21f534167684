#pragma once
// The development dashboard's sync rooms: made on first use, four channels each with its own revision
// count and stored state, and the clients seen lately with the name and channel each sent.
//
// Placement: a client is put on the channel it asks for while that channel holds fewer than CHANNEL_SEATS
// other present clients; otherwise on the channel with the fewest (the lowest number on a tie). A client
// keeps its place as long as it keeps asking for it.
//
// Memory is bounded: at most MAX_ROOMS rooms and MAX_PEERS present clients a room, states of at most
// MAX_BODY bytes; clients silent for PEER_TTL_MS leave the roster and rooms unused for ROOM_TTL_MS are
// dropped. Thread-safe: every call takes the store's lock.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "timer/catalogue.h"

namespace quorvel::dashboard {

inline constexpr int CHANNEL_COUNT = 4;
inline constexpr int CHANNEL_SEATS = 4;
inline constexpr std::size_t MAX_ROOMS = 2000;
inline constexpr std::size_t MAX_PEERS = 64;
inline constexpr std::size_t MAX_BODY = 8 * 1024;
inline constexpr std::size_t MAX_ROOM_CODE = 16;
inline constexpr std::size_t MAX_CLIENT_ID = 40;
inline constexpr std::size_t MAX_NAME = 64;
inline constexpr long long PEER_TTL_MS = 5000;
inline constexpr long long ROOM_TTL_MS = 10 * 60 * 1000;

// What a route answers: an HTTP status and a JSON body ({"error": "..."} for failures).
struct Answer {
  int status = 200;
  Json body;
};

// The room code of a path segment in canonical (lower) case: 1 to MAX_ROOM_CODE ASCII letters and digits.
std::optional<std::string> room_code(std::string_view segment);

class RoomStore {
 public:
  // GET: the room's news for the channel this client is placed on. by, name and ch are the raw query values.
  Answer poll(std::string_view room, const std::optional<std::string>& by,
              const std::optional<std::string>& name, const std::optional<std::string>& ch, long long now_ms);
  // POST: stores body (a RoomState with "name" and "ch") as the new state of the client's channel.
  Answer publish(std::string_view room, std::string_view body, long long now_ms);

  std::size_t room_count() const;

 private:
  struct Peer {
    std::string by;
    std::string name;
    int channel = 1;
    long long seen_ms = 0;
  };
  struct Channel {
    long long rev = 0;
    Json state;  // null until the first publish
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
  int place_locked(Room& room, const std::string& by, const std::string& name, int wanted, long long now_ms);
  Json news_locked(const Room& room, int channel, long long now_ms) const;
  void sweep_locked(long long now_ms);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  long long last_sweep_ms_ = 0;
};

}  // namespace quorvel::dashboard
