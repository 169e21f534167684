#pragma once
// The dashboard's sync rooms, as the HTTP handlers see them: a poll or a publish is checked here and then
// answered by one of two stores behind this seam, the in-memory one (the default, one process) or the
// Redis one (shared by any number of dashboard processes). Both answer with the same bytes.
//
// A room is made on first use and has four channels, each with its own revision count and stored state,
// and the clients seen lately with the name and channel each sent.
//
// Placement: a client is put on the channel it asks for while that channel holds fewer than CHANNEL_SEATS
// other present clients; otherwise on the channel with the fewest (the lowest number on a tie). A client
// keeps its place as long as it keeps asking for it. An anonymous reader (no "by") takes no seat.
//
// Bounds: at most max_rooms rooms and MAX_PEERS present clients a room, states of at most MAX_BODY bytes;
// clients silent for PEER_TTL_MS leave the roster and rooms unused for ROOM_TTL_MS are dropped. A new room
// counts its revisions from the clock, so a room made again after it expired (or after the store lost it)
// counts above anything a client saw of the old one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace quorvel::dashboard {

inline constexpr int CHANNEL_COUNT = 4;
inline constexpr int CHANNEL_SEATS = 4;
inline constexpr std::size_t MAX_ROOMS = 5000;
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

// A client's request for a seat, checked: room code canonical, by (may be empty: anonymous) and name
// valid, wanted channel 1..CHANNEL_COUNT.
struct Seat {
  std::string room;
  std::string by;
  std::string name;
  int wanted = 1;
};

// What a store found for a poll or did for a publish, before it becomes the answer's JSON.
struct RoomView {
  int channel = 1;
  long long rev = 0;
  std::size_t peers = 0;
  std::vector<std::pair<std::string, int>> roster;  // shown name and channel, in order of arrival
  long long now_ms = 0;
  // Polls only: the channel's stored state as published (empty when none), its publisher and time.
  std::string state;
  std::string by;
  long long at_ms = 0;
};

class RoomStore {
 public:
  virtual ~RoomStore() = default;

  // GET: the room's news for the channel this client is placed on. by, name and ch are the raw query values.
  Answer poll(std::string_view room, const std::optional<std::string>& by,
              const std::optional<std::string>& name, const std::optional<std::string>& ch, long long now_ms);
  // POST: stores body (a RoomState with "name" and "ch") as the new state of the client's channel.
  Answer publish(std::string_view room, std::string_view body, long long now_ms);

  // Rooms in use, and clients present in any room (for the metrics). nullopt when the store cannot tell.
  virtual std::optional<std::size_t> room_count(long long now_ms) = 0;
  virtual std::optional<std::size_t> client_count(long long now_ms) = 0;
  // Whether the store answers at all (for the health check).
  virtual bool healthy() = 0;
  // "memory" or "redis".
  virtual const char* kind() const = 0;
  // Commands that failed for the store's own reasons (not the client's) since start.
  virtual std::uint64_t errors() const { return 0; }

  // Why a store could not answer; the HTTP status it becomes.
  enum class Failure { FULL, UNAVAILABLE };

 protected:
  // The view after placing the client; on a publish also storing `state` (compact JSON text of an object)
  // as the new state of its channel, one revision up.
  struct Outcome {
    std::optional<RoomView> view;
    Failure failure = Failure::UNAVAILABLE;
  };
  virtual Outcome poll_seat(const Seat& seat, long long now_ms) = 0;
  virtual Outcome publish_seat(const Seat& seat, const std::string& state, long long now_ms) = 0;
};

}  // namespace quorvel::dashboard
