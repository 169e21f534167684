/*
 * Keeps the rooms in Redis, so that several dashboards can share them. Polls and publishes both go
 * through run_script, which sends one Lua script; Redis runs a script without other commands in
 * between, so seating, roster and revision change together. Each operation takes a Connection from
 * acquire, uses it alone and gives it back through release, which drops broken ones. mutex_ guards
 * the idle connections and the time of the next attempt, and is not held during network calls. The
 * counts read the sorted sets that the script maintains.
 */
#include "redis_room_store.h"

#include <hiredis.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quorvel::dashboard {
namespace {

// One poll or publish. KEYS: the room's channels (hash: r1..r4 revisions, s/b/a 1..4 state, publisher and
// time, n the arrival count), its roster (hash: client id -> "arrival seen channel name"), the rooms in
// use and the clients present (sorted sets scored by last use). ARGV: now ("" for Redis's clock), room
// code, client id ("" when anonymous), name, wanted channel, most rooms, "publish" or "poll", state.
// Answers {0} when the room would be one too many, else {1, channel, rev, peers, now, state, by, at,
// then name and channel of each roster entry in order of arrival}.
constexpr const char* SCRIPT_BODY = R"lua(
local room, peers, rooms, clients = KEYS[1], KEYS[2], KEYS[3], KEYS[4]
local function int(x) return string.format('%.0f', x) end
local now = tonumber(ARGV[1])
if not now then
  local t = redis.call('TIME')
  now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local code, by, name, wanted = ARGV[2], ARGV[3], ARGV[4], tonumber(ARGV[5])
local max_rooms, publish, state = tonumber(ARGV[6]), ARGV[7] == 'publish', ARGV[8]

local made = false  -- a key made by this call, which must get its time to live now
if redis.call('EXISTS', room) == 0 then
  made = true
  redis.call('ZREMRANGEBYSCORE', rooms, '-inf', int(now - ROOM_TTL))
  if not redis.call('ZSCORE', rooms, code) and redis.call('ZCARD', rooms) >= max_rooms then return {0} end
  redis.call('DEL', peers)
  redis.call('HSET', room, 'r1', int(now), 'r2', int(now), 'r3', int(now), 'r4', int(now), 'n', '0')
end

local seated, live, self = {}, {}, nil
for c = 1, CHANNELS do seated[c] = 0 end
local list = redis.call('HGETALL', peers)
for i = 1, #list, 2 do
  local id = list[i]
  local seq, seen, ch, nm = string.match(list[i + 1], '^(%d+) (%-?%d+) (%d) (.*)$')
  seq, seen, ch = tonumber(seq), tonumber(seen), tonumber(ch)
  if not seq or now - seen >= PEER_TTL or ch < 1 or ch > CHANNELS then
    redis.call('HDEL', peers, id)
  else
    local p = {id = id, seq = seq, ch = ch, name = nm}
    if id == by then self = p else seated[ch] = seated[ch] + 1 end
    live[#live + 1] = p
  end
end

local channel = wanted
if by ~= '' then
  if seated[channel] >= SEATS then
    channel = 1
    for c = 2, CHANNELS do if seated[c] < seated[channel] then channel = c end end
  end
  if not self and #live < MAX_PEERS then
    made = true
    self = {id = by, seq = redis.call('HINCRBY', room, 'n', 1)}
    live[#live + 1] = self
  end
  if self then
    self.ch, self.name = channel, name
    redis.call('HSET', peers, by, int(self.seq) .. ' ' .. int(now) .. ' ' .. channel .. ' ' .. name)
    redis.call('ZADD', clients, int(now), code .. ' ' .. by)
  end
end
redis.call('ZREMRANGEBYSCORE', clients, '-inf', int(now - PEER_TTL))
-- The room's last use, to the second: most requests of a busy room write nothing here.
local used = tonumber(redis.call('ZSCORE', rooms, code))
if made or not used or now - used >= 1000 or now < used then
  redis.call('ZADD', rooms, int(now), code)
  redis.call('PEXPIRE', room, ROOM_TTL)
  redis.call('PEXPIRE', peers, ROOM_TTL)
end

local c = tostring(channel)
local answer
if publish then
  local rev = redis.call('HINCRBY', room, 'r' .. c, 1)
  redis.call('HSET', room, 's' .. c, state, 'b' .. c, by, 'a' .. c, int(now))
  answer = {1, c, int(rev), tostring(#live), int(now), '', '', '0'}
else
  local got = redis.call('HMGET', room, 'r' .. c, 's' .. c, 'b' .. c, 'a' .. c)
  answer = {1, c, got[1] or int(now), tostring(#live), int(now), got[2] or '', got[3] or '', got[4] or '0'}
end
table.sort(live, function(a, b) return a.seq < b.seq end)
for _, p in ipairs(live) do
  answer[#answer + 1] = p.name ~= '' and p.name or p.id
  answer[#answer + 1] = tostring(p.ch)
end
return answer
)lua";

// Puts the C++ limits in front of the script as Lua locals, in the order of the names on the left.
// They are part of the text, so changing a limit also changes the hash the script is called by.
std::string script_text() {
  std::string text = "local PEER_TTL, ROOM_TTL, MAX_PEERS, SEATS, CHANNELS = " + std::to_string(PEER_TTL_MS) +
                     ", " + std::to_string(ROOM_TTL_MS) + ", " + std::to_string(MAX_PEERS) + ", " +
                     std::to_string(CHANNEL_SEATS) + ", " + std::to_string(CHANNEL_COUNT);
  return text + SCRIPT_BODY;
}

// Reads plain decimal digits only: a sign, a space or an empty text is refused. out may be
// overwritten even when the answer is false; "12ab" leaves 12 in it.
bool parse_int(std::string_view text, long long low, long long high, long long& out) {
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    out = out * 10 + (ch - '0');
  }
  return out >= low && out <= high;
}

// 1500 ms becomes 1 s and 500000 us.
timeval to_timeval(std::chrono::milliseconds ms) {
  return {static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

// hiredis's reply, freed with it.
struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

// The text inside a reply, which the view borrows: it must not outlive the reply. Integers, nil
// and arrays give an empty view, which is why the script sends its numbers as strings, all but the
// leading flag.
std::string_view text_of(const redisReply* r) {
  if (r == nullptr ||
      (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS && r->type != REDIS_REPLY_ERROR)) {
    return {};
  }
  return {r->str, r->len};
}

}  // namespace

// Leaves out user and password, so the result can be shown.
std::string RedisAddress::describe() const {
  return socket.empty() ? host + ":" + std::to_string(port) : socket;
}

// Takes one line end off the end of the file and refuses what is then empty or still holds
// another. The messages name the path and not the contents. error is written without a check, so
// it must not be null.
std::optional<std::string> read_redis_password(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The newline goes first, since in a "\r\n" ending the '\r' is last only after that.
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  if (text.empty()) {
    *error = path + " holds no password";
    return std::nullopt;
  }
  if (text.find_first_of("\r\n") != std::string::npos) {
    *error = path + " holds more than one line";
    return std::nullopt;
  }
  return text;
}

// Cuts the URL from the outside in: database after the slash, credentials before the '@', then
// host and port. Nothing is percent-decoded, and fields the URL does not name keep their defaults.
std::optional<RedisAddress> parse_redis_url(std::string_view url) {
  RedisAddress a;
  const auto take_db = [&](std::string_view text) {
    long long db = 0;
    if (!parse_int(text, 0, 1 << 16, db)) return false;
    a.db = static_cast<int>(db);
    return true;
  };
  if (url.starts_with("unix://")) {
    std::string_view rest = url.substr(7);
    if (const auto q = rest.find("?db="); q != std::string_view::npos) {
      if (!take_db(rest.substr(q + 4))) return std::nullopt;
      rest = rest.substr(0, q);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    a.socket = rest;
    return a;
  }
  if (!url.starts_with("redis://")) return std::nullopt;
  std::string_view rest = url.substr(8);
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    // A bare trailing slash names no database and is accepted.
    if (slash + 1 < rest.size() && !take_db(rest.substr(slash + 1))) return std::nullopt;
    rest = rest.substr(0, slash);
  }
  // The last '@' divides credentials from host, so a password may contain one: in "user:a@b@host"
  // the password is "a@b".
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const auto colon = credentials.find(':');
    // Without a colon the whole text is the password. Otherwise the first colon divides, so later
    // ones belong to the password.
    if (colon == std::string_view::npos) {
      a.password = credentials;
    } else {
      a.user = credentials.substr(0, colon);
      a.password = credentials.substr(colon + 1);
    }
  }
  std::string_view host = rest;
  // The brackets keep the address's own colons from being taken for the port's. "[::1]:6380" gives
  // host "::1" and leaves ":6380".
  if (rest.starts_with('[')) {  // [v6]:port
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return std::nullopt;
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    rest = rest.substr(colon);
  } else {
    rest = {};
  }
  // By now rest is empty or starts with the port's colon. A colon with nothing after it is
  // refused, as parse_int takes no empty text.
  if (rest.starts_with(':')) {
    long long port = 0;
    if (!parse_int(rest.substr(1), 1, 65535, port)) return std::nullopt;
    a.port = static_cast<int>(port);
  }
  if (host.empty()) return std::nullopt;
  a.host = host;
  return a;
}

// One connection to Redis and the script's name there.
class RedisRoomStore::Connection {
 public:
  // Takes ownership of the context, which the destructor frees; copying is deleted so that it is
  // freed once.
  explicit Connection(redisContext* context) : context_(context) {}
  ~Connection() { redisFree(context_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // nullptr when the connection broke (it is then of no more use) or Redis did not answer.
  ReplyPtr command(const std::vector<std::string_view>& args) {
    // Pointers and lengths are passed side by side, so arguments may hold spaces or zero bytes and
    // need no terminator.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string_view a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    // hiredis gives null when the context has failed, and such a context cannot be used again. An
    // error answered by Redis is an ordinary reply and leaves the connection usable.
    if (reply == nullptr) broken_ = true;
    return ReplyPtr(reply);
  }
  bool broken() const { return broken_ || context_->err != 0; }

  std::string sha;  // of the script, once loaded on this connection

 private:
  redisContext* context_;
  bool broken_ = false;
};

// Members are initialised in the order of their declaration, so options_ must be declared before
// the two keys that read its prefix.
RedisRoomStore::RedisRoomStore(RedisStoreOptions options)
    : options_(std::move(options)),
      rooms_key_(options_.prefix + "rooms"),
      clients_key_(options_.prefix + "clients") {}

// Defined here, where Connection is a complete type and its pointers can be deleted.
RedisRoomStore::~RedisRoomStore() = default;

// Hands out an idle connection or makes a new one; nullptr means Redis cannot be reached or the
// pause after a failure is still running. The caller is the connection's sole user until release.
std::unique_ptr<RedisRoomStore::Connection> RedisRoomStore::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // While Redis is away, one attempt to reach it every RETRY_MS; the requests between fail at once
    // rather than each waiting out a connection time-out.
    if (std::chrono::steady_clock::now() < next_attempt_) return nullptr;
  }
  // Outside the lock, so that a slow connection attempt does not hold up requests that could use
  // an idle connection.
  auto c = connect();
  if (!c) {
    std::lock_guard lock(mutex_);
    next_attempt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(RETRY_MS);
  }
  return c;
}

std::unique_ptr<RedisRoomStore::Connection> RedisRoomStore::connect() {
  const RedisAddress& a = options_.address;
  const timeval timeout = to_timeval(options_.timeout);
  redisContext* context = a.socket.empty() ? redisConnectWithTimeout(a.host.c_str(), a.port, timeout)
                                           : redisConnectUnixWithTimeout(a.socket.c_str(), timeout);
  // Null means that no context could be made at all; a failed connection comes back as a context
  // with its error set, which broken() reports below.
  if (context == nullptr) return nullptr;
  // Wrapped before the checks, so that each early return also frees the context.
  auto c = std::make_unique<Connection>(context);
  // The connect time-out does not cover later commands; this one keeps a silent Redis from
  // blocking a request.
  if (c->broken() || redisSetTimeout(context, timeout) != REDIS_OK) return nullptr;
  const auto ok = [](const ReplyPtr& r) { return r && r->type != REDIS_REPLY_ERROR; };
  // First of all commands, since a Redis that asks for a password refuses the others until then. A
  // user without a password sends no AUTH.
  if (!a.password.empty()) {
    const auto r =
        a.user.empty() ? c->command({"AUTH", a.password}) : c->command({"AUTH", a.user, a.password});
    if (!ok(r)) return nullptr;
  }
  if (a.db != 0 && !ok(c->command({"SELECT", std::to_string(a.db)}))) return nullptr;
  const std::string script = script_text();
  // Redis answers with the script's SHA1, by which EVALSHA then calls it without sending the text
  // each time.
  const auto loaded = c->command({"SCRIPT", "LOAD", script});
  if (!loaded || loaded->type != REDIS_REPLY_STRING) return nullptr;
  c->sha = text_of(loaded.get());
  return c;
}

void RedisRoomStore::release(std::unique_ptr<Connection> connection) {
  // A broken connection is closed here as its pointer goes out of scope, so idle_ takes in only
  // those still usable.
  if (!connection || connection->broken()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

// Runs the script for one seat; a null state means poll, while a pointer to an empty string still
// publishes. Every failure but a full store is counted in errors_ and answered as UNAVAILABLE.
RoomStore::Outcome RedisRoomStore::run_script(const Seat& seat, const std::string* state, long long now_ms) {
  const Outcome unavailable{std::nullopt, Failure::UNAVAILABLE};
  auto c = acquire();
  if (!c) {
    errors_.fetch_add(1, std::memory_order_relaxed);
    return unavailable;
  }
  // These strings need names of their own: args holds only views, and temporaries would be gone
  // before the command is sent.
  const std::string room_key = options_.prefix + "room:" + seat.room;
  const std::string peers_key = options_.prefix + "peers:" + seat.room;
  // The empty string makes the script ask Redis for the time, so that dashboards with differing
  // clocks agree on who is present.
  const std::string now = options_.redis_clock ? "" : std::to_string(now_ms);
  // Must lie in 1..CHANNEL_COUNT, as the script looks up its seat count. If CHANNEL_SEATS others
  // already sit there, the client goes to the channel with the fewest others, the lowest number on
  // a tie. An anonymous client keeps the wanted channel and takes no seat.
  const std::string wanted = std::to_string(seat.wanted);
  // Tested only when the room has no key yet, so a full store still serves the rooms it has.
  const std::string max_rooms = std::to_string(options_.max_rooms);
  const std::string_view state_text = state ? std::string_view(*state) : std::string_view();
  // "4" is the number of keys; the next four arguments are KEYS[1] to KEYS[4] and the rest ARGV[1]
  // to ARGV[8]. The order must match the script's.
  std::vector<std::string_view> args = {
      "EVALSHA", c->sha,    "4",     room_key,  peers_key, rooms_key_, clients_key_,
      now,       seat.room, seat.by, seat.name, wanted,    max_rooms,  state ? "publish" : "poll",
      state_text};
  ReplyPtr reply = c->command(args);
  // NOSCRIPT means that nothing was run, so sending it again cannot publish twice. EVAL takes the
  // same arguments with the text in place of the hash.
  if (reply && reply->type == REDIS_REPLY_ERROR && text_of(reply.get()).starts_with("NOSCRIPT")) {
    // The script cache was emptied under this connection (SCRIPT FLUSH): send the script itself.
    const std::string script = script_text();
    args[0] = "EVAL";
    args[1] = script;
    reply = c->command(args);
  }
  const bool good = reply && reply->type == REDIS_REPLY_ARRAY && reply->elements >= 1 &&
                    reply->element[0]->type == REDIS_REPLY_INTEGER;
  // The reply owns its memory, so the connection can serve another request while the answer is
  // read.
  release(std::move(c));
  if (!good) {
    errors_.fetch_add(1, std::memory_order_relaxed);
    return unavailable;
  }
  // A full store is a regular answer from a working Redis and does not count as an error.
  if (reply->element[0]->integer == 0) return {std::nullopt, Failure::FULL};

  const auto field = [&](std::size_t i) { return text_of(reply->element[i]); };
  RoomView view;
  long long channel = 0, rev = 0, peers = 0, now_read = 0, at = 0;
  // Eight fixed fields, then a name and a channel for each roster entry: two clients make 12
  // elements. The count is tested first, because field does not check its index.
  if (reply->elements < 8 || (reply->elements - 8) % 2 != 0 ||
      !parse_int(field(1), 1, CHANNEL_COUNT, channel) || !parse_int(field(2), 0, (1LL << 62), rev) ||
      !parse_int(field(3), 0, 1 << 20, peers) || !parse_int(field(4), 0, (1LL << 62), now_read) ||
      !parse_int(field(7), 0, (1LL << 62), at)) {
    errors_.fetch_add(1, std::memory_order_relaxed);
    return unavailable;
  }
  view.channel = static_cast<int>(channel);
  // Revisions start from the time the room was made: one made at 1000 answers 1000 on a channel
  // until its first publish, then 1001.
  view.rev = rev;
  view.peers = static_cast<std::size_t>(peers);
  view.now_ms = now_read;
  view.state = field(5);
  view.by = field(6);
  view.at_ms = at;
  for (std::size_t i = 8; i + 1 < reply->elements; i += 2) {
    long long ch = 0;
    // An unreadable entry costs only itself, not the whole answer.
    if (!parse_int(field(i + 1), 1, CHANNEL_COUNT, ch)) continue;
    view.roster.emplace_back(std::string(field(i)), static_cast<int>(ch));
  }
  return {std::move(view)};
}

RoomStore::Outcome RedisRoomStore::poll_seat(const Seat& seat, long long now_ms) {
  return run_script(seat, nullptr, now_ms);
}

RoomStore::Outcome RedisRoomStore::publish_seat(const Seat& seat, const std::string& state,
                                                long long now_ms) {
  return run_script(seat, &state, now_ms);
}

// Counts the members of a sorted set whose score is less than window_ms old. The "(" below
// excludes the limit itself: with now 10000 and a window of 5000, a score of 5000 is out and 5001
// is in.
std::optional<long long> RedisRoomStore::count(const char* key, long long window_ms, long long now_ms) {
  auto c = acquire();
  if (!c) {
    errors_.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  }
  long long now = now_ms;
  // Scores written by Redis's clock must be compared with that same clock.
  if (options_.redis_clock) {
    const ReplyPtr t = c->command({"TIME"});
    long long s = 0, us = 0;
    // Returning here without release closes the connection instead of keeping it.
    if (!t || t->type != REDIS_REPLY_ARRAY || t->elements != 2 ||
        !parse_int(text_of(t->element[0]), 0, 1LL << 40, s) ||
        !parse_int(text_of(t->element[1]), 0, 999999, us)) {
      errors_.fetch_add(1, std::memory_order_relaxed);
      return std::nullopt;
    }
    // Seconds and microseconds to milliseconds, as in the script: 5 s and 250000 us give 5250.
    now = s * 1000 + us / 1000;
  }
  // Members scored within the window: the same test the script applies ("now - seen < window").
  const ReplyPtr r = c->command({"ZCOUNT", key, "(" + std::to_string(now - window_ms), "+inf"});
  release(std::move(c));
  if (!r || r->type != REDIS_REPLY_INTEGER) {
    errors_.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  }
  return r->integer;
}

// The script renews a busy room's score about once a second, so a room's last use can be up to a
// second later than its score says.
std::optional<std::size_t> RedisRoomStore::room_count(long long now_ms) {
  const auto n = count(rooms_key_.c_str(), ROOM_TTL_MS, now_ms);
  return n ? std::optional<std::size_t>(static_cast<std::size_t>(*n)) : std::nullopt;
}

// Members are room code and client id together, so a client present in two rooms counts twice.
std::optional<std::size_t> RedisRoomStore::client_count(long long now_ms) {
  const auto n = count(clients_key_.c_str(), PEER_TTL_MS, now_ms);
  return n ? std::optional<std::size_t>(static_cast<std::size_t>(*n)) : std::nullopt;
}

bool RedisRoomStore::healthy() {
  auto c = acquire();
  if (!c) return false;
  const ReplyPtr r = c->command({"PING"});
  // PING is answered with a status reply; an error reply, such as a refusal, counts as not
  // healthy.
  const bool ok = r && r->type == REDIS_REPLY_STATUS;
  release(std::move(c));
  if (!ok) errors_.fetch_add(1, std::memory_order_relaxed);
  return ok;
}

}  // namespace quorvel::dashboard
