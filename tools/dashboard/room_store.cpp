#include "room_store.h"

#include <algorithm>

namespace quorvel::dashboard {
namespace {

Answer bad(std::string message, int status = 400) {
  return {status, Json{{"error", std::move(message)}}};
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    unsigned min = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    unsigned code = extra == 0 ? c : (c & (0x3f >> extra));
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      code = (code << 6) | (d & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

bool valid_client_id(std::string_view by) {
  if (by.empty() || by.size() > MAX_CLIENT_ID) return false;
  return std::all_of(by.begin(), by.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' ||
           ch == '_';
  });
}

bool valid_name(std::string_view name) {
  if (name.size() > MAX_NAME || !valid_utf8(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

std::optional<int> channel_text(std::string_view text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + CHANNEL_COUNT) return std::nullopt;
  return text[0] - '0';
}

}  // namespace

std::optional<std::string> room_code(std::string_view segment) {
  if (segment.empty() || segment.size() > MAX_ROOM_CODE) return std::nullopt;
  std::string code;
  for (const char ch : segment) {
    if (ch >= 'A' && ch <= 'Z') {
      code.push_back(static_cast<char>(ch - 'A' + 'a'));
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      code.push_back(ch);
    } else {
      return std::nullopt;
    }
  }
  return code;
}

RoomStore::Room* RoomStore::room_locked(const std::string& code, long long now_ms) {
  sweep_locked(now_ms);
  auto it = rooms_.find(code);
  if (it == rooms_.end()) {
    if (rooms_.size() >= MAX_ROOMS) return nullptr;
    it = rooms_.emplace(code, Room{}).first;
    // Revisions of a new room start from the clock, so a room made again after it expired (or after a
    // restart) counts above anything a client saw of the old one.
    for (Channel& channel : it->second.channels) channel.rev = now_ms;
  }
  it->second.used_ms = now_ms;
  return &it->second;
}

void RoomStore::sweep_locked(long long now_ms) {
  if (now_ms - last_sweep_ms_ < 1000 && now_ms >= last_sweep_ms_) return;
  last_sweep_ms_ = now_ms;
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    Room& room = it->second;
    std::erase_if(room.peers, [&](const Peer& p) { return now_ms - p.seen_ms >= PEER_TTL_MS; });
    if (now_ms - room.used_ms >= ROOM_TTL_MS) {
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
}

int RoomStore::place_locked(Room& room, const std::string& by, const std::string& name, int wanted,
                            long long now_ms) {
  std::erase_if(room.peers, [&](const Peer& p) { return now_ms - p.seen_ms >= PEER_TTL_MS; });
  if (by.empty()) return wanted;  // an anonymous reader takes no seat
  std::array<int, CHANNEL_COUNT> seated{};
  Peer* self = nullptr;
  for (Peer& p : room.peers) {
    if (p.by == by) {
      self = &p;
    } else {
      ++seated[static_cast<std::size_t>(p.channel - 1)];
    }
  }
  int channel = wanted;
  if (seated[static_cast<std::size_t>(wanted - 1)] >= CHANNEL_SEATS) {
    channel = static_cast<int>(std::min_element(seated.begin(), seated.end()) - seated.begin()) + 1;
  }
  if (self == nullptr) {
    if (room.peers.size() >= MAX_PEERS) return channel;  // served, but not listed
    room.peers.push_back({by, name, channel, now_ms});
  } else {
    self->name = name;
    self->channel = channel;
    self->seen_ms = now_ms;
  }
  return channel;
}

Json RoomStore::news_locked(const Room& room, int channel, long long now_ms) const {
  Json roster = Json::array();
  for (const Peer& p : room.peers)
    roster.push_back(Json{{"name", p.name.empty() ? p.by : p.name}, {"ch", p.channel}});
  Json body = Json::object();
  body["channel"] = channel;
  body["rev"] = room.channels[static_cast<std::size_t>(channel - 1)].rev;
  body["peers"] = room.peers.size();
  body["roster"] = std::move(roster);
  body["now"] = now_ms;
  return body;
}

Answer RoomStore::poll(std::string_view room_segment, const std::optional<std::string>& by,
                       const std::optional<std::string>& name, const std::optional<std::string>& ch,
                       long long now_ms) {
  const auto code = room_code(room_segment);
  if (!code) return bad("bad room code");
  if (by && !by->empty() && !valid_client_id(*by)) return bad("bad client id");
  if (name && !valid_name(*name)) return bad("bad name");
  int wanted = 1;
  if (ch) {
    const auto parsed = channel_text(*ch);
    if (!parsed) return bad("bad channel");
    wanted = *parsed;
  }
  std::lock_guard lock(mutex_);
  Room* room = room_locked(*code, now_ms);
  if (room == nullptr) return bad("too many rooms", 503);
  const int channel = place_locked(*room, by.value_or(""), name.value_or(""), wanted, now_ms);
  Json body = news_locked(*room, channel, now_ms);
  const Channel& stored = room->channels[static_cast<std::size_t>(channel - 1)];
  body["state"] = stored.state;
  if (!stored.state.is_null()) {
    body["by"] = stored.by;
    body["at"] = stored.at_ms;
  }
  return {200, std::move(body)};
}

Answer RoomStore::publish(std::string_view room_segment, std::string_view text, long long now_ms) {
  const auto code = room_code(room_segment);
  if (!code) return bad("bad room code");
  if (text.size() > MAX_BODY) return bad("body too large");
  Json state = Json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return bad("body is not a JSON object");

  std::string by;
  if (auto it = state.find("by"); it != state.end()) {
    if (!it->is_string() || !valid_client_id(it->get_ref<const std::string&>())) return bad("bad client id");
    by = it->get<std::string>();
  }
  std::string name;
  if (auto it = state.find("name"); it != state.end() && !it->is_null()) {
    if (!it->is_string() || !valid_name(it->get_ref<const std::string&>())) return bad("bad name");
    name = it->get<std::string>();
  }
  int wanted = 1;
  if (auto it = state.find("ch"); it != state.end()) {
    if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > CHANNEL_COUNT) {
      return bad("bad channel");
    }
    wanted = it->get<int>();
  }
  if (auto it = state.find("items"); it != state.end() && !it->is_array()) return bad("items is not a list");

  std::lock_guard lock(mutex_);
  Room* room = room_locked(*code, now_ms);
  if (room == nullptr) return bad("too many rooms", 503);
  const int channel = place_locked(*room, by, name, wanted, now_ms);
  Channel& stored = room->channels[static_cast<std::size_t>(channel - 1)];
  ++stored.rev;
  stored.state = std::move(state);
  stored.by = by;
  stored.at_ms = now_ms;
  return {200, news_locked(*room, channel, now_ms)};
}

std::size_t RoomStore::room_count() const {
  std::lock_guard lock(mutex_);
  return rooms_.size();
}

}  // namespace quorvel::dashboard
