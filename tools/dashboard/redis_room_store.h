#pragma once
// The rooms kept in Redis, shared by any number of dashboard processes: each room is two keys (its
// channels and its roster) that expire ROOM_TTL_MS after their last use, with two sorted sets beside them
// for the room and client counts. Every poll or publish is one Lua script, so it is atomic: two processes
// publishing into one room never lose a write nor hand out a revision twice. An answer is sent only after
// Redis has answered, so an acknowledged publish is as durable as Redis keeps it (see the README's deploy
// section for appendonly).
//
// While Redis cannot be reached every request fails (503), the next request tries again (at most one
// attempt to connect every RETRY_MS); nothing is kept or guessed meanwhile.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "room_store.h"

namespace quorvel::dashboard {

// Where Redis listens: redis://[[user]:password@]host[:port][/db] or unix:///path/to/socket[?db=N].
struct RedisAddress {
  std::string host;  // empty for a unix socket
  int port = 6379;
  std::string socket;
  std::string user;
  std::string password;
  int db = 0;

  // host:port or the socket's path, never the password (for logs).
  std::string describe() const;
};
std::optional<RedisAddress> parse_redis_url(std::string_view url);
// The password kept in a file of its own (root-only, or a systemd credential) rather than in the URL, where
// an environment or a process list would show it: the file's text without its final line ending. Fails
// (empty, with `error` set, never to the password) when the file cannot be read or holds no password.
std::optional<std::string> read_redis_password(const std::string& path, std::string* error);

struct RedisStoreOptions {
  RedisAddress address;
  std::string prefix = "quorvel:";  // of every key, so one Redis can hold other things too
  std::size_t max_rooms = MAX_ROOMS;
  // Whether "now" (and so "at" and the presence window) is Redis's clock, one for every process; when
  // false, the clock each call is given (tests drive it by hand).
  bool redis_clock = true;
  std::chrono::milliseconds timeout{1000};  // to connect, and for each command
};

class RedisRoomStore final : public RoomStore {
 public:
  static constexpr long long RETRY_MS = 250;

  explicit RedisRoomStore(RedisStoreOptions options);
  ~RedisRoomStore() override;

  std::optional<std::size_t> room_count(long long now_ms) override;
  std::optional<std::size_t> client_count(long long now_ms) override;
  bool healthy() override;
  const char* kind() const override { return "redis"; }
  // Commands that failed (no connection, a lost one, an error answer) since start.
  std::uint64_t errors() const override { return errors_.load(std::memory_order_relaxed); }

 protected:
  Outcome poll_seat(const Seat& seat, long long now_ms) override;
  Outcome publish_seat(const Seat& seat, const std::string& state, long long now_ms) override;

 private:
  class Connection;

  Outcome run_script(const Seat& seat, const std::string* state, long long now_ms);
  // A connection from the pool or a new one; nullptr when Redis cannot be reached.
  std::unique_ptr<Connection> acquire();
  std::unique_ptr<Connection> connect();
  void release(std::unique_ptr<Connection> connection);
  std::optional<long long> count(const char* key, long long window_ms, long long now_ms);

  const RedisStoreOptions options_;
  const std::string rooms_key_, clients_key_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::chrono::steady_clock::time_point next_attempt_{};
  std::atomic<std::uint64_t> errors_{0};
};

}  // namespace quorvel::dashboard
