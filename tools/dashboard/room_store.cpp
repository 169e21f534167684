/*
 * Turns the raw parts of a poll or publish into a checked Seat, hands it to the store's poll_seat
 * or publish_seat, and shapes the Outcome into a status and JSON. The checks come before the store
 * call, so a request answered 400 makes no room, takes no seat and raises no revision. Both stores
 * go through this code, which keeps their answers alike. A store need not check a Seat again, but
 * a new way into one has to apply the same checks.
 */
#include "room_store.h"

#include <algorithm>

namespace quorvel::dashboard {
namespace {

Answer bad(std::string message, int status = 400) {
  return {status, Json{{"error", std::move(message)}}};
}

// Decodes each sequence and checks the resulting code point, not just the bit patterns. A name
// from a query has passed no JSON parser, and it goes into the roster, where dumping invalid UTF-8
// would by default throw.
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
    // Refuses a sequence cut off by the end of the text, before the loop below reads its bytes: a
    // lone C3 needs one more, and 0 + 1 >= 1.
    if (i + extra >= text.size()) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1f, 0x0f or 0x07 for one, two or
    // three further bytes.
    unsigned code = extra == 0 ? c : (c & (0x3f >> extra));
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      code = (code << 6) | (d & 0x3f);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogates (ED A0 80 gives 0xD800)
    // and values past the last code point (F4 90 80 80 gives 0x110000).
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

// An empty id fails here. A poll treats it as anonymous before asking, while a publish with
// "by":"" is refused and must leave the field out instead.
bool valid_client_id(std::string_view by) {
  if (by.empty() || by.size() > MAX_CLIENT_ID) return false;
  return std::all_of(by.begin(), by.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' ||
           ch == '_';
  });
}

// The limit counts bytes, not characters, and an empty name passes.
bool valid_name(std::string_view name) {
  if (name.size() > MAX_NAME || !valid_utf8(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char ch) {
    // Where char is signed, bytes from 0x80 up would be negative and look like control characters
    // without the cast.
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

// Exactly one digit, so "01" and "1.0" fail. This holds only while CHANNEL_COUNT is at most 9.
std::optional<int> channel_text(std::string_view text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + CHANNEL_COUNT) return std::nullopt;
  return text[0] - '0';
}

}  // namespace

// "SQUAD" and "squad" give the same code and so the same room. Letters are compared as ASCII
// ranges, so the locale plays no part.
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

namespace {

Answer failed(RoomStore::Failure failure) {
  return failure == RoomStore::Failure::FULL ? bad("too many rooms", 503) : bad("rooms unavailable", 503);
}

Json news(const RoomView& view) {
  Json roster = Json::array();
  for (const auto& [name, channel] : view.roster) roster.push_back(Json{{"name", name}, {"ch", channel}});
  Json body = Json::object();
  body["channel"] = view.channel;
  body["rev"] = view.rev;
  body["peers"] = view.peers;
  body["roster"] = std::move(roster);
  body["now"] = view.now_ms;
  return body;
}

}  // namespace

Answer RoomStore::poll(std::string_view room_segment, const std::optional<std::string>& by,
                       const std::optional<std::string>& name, const std::optional<std::string>& ch,
                       long long now_ms) {
  const auto code = room_code(room_segment);
  if (!code) return bad("bad room code");
  if (by && !by->empty() && !valid_client_id(*by)) return bad("bad client id");
  if (name && !valid_name(*name)) return bad("bad name");
  // A poll without "ch" asks for channel 1, but one with an empty "ch" is refused.
  int wanted = 1;
  if (ch) {
    const auto parsed = channel_text(*ch);
    if (!parsed) return bad("bad channel");
    wanted = *parsed;
  }
  const Outcome outcome = poll_seat({*code, by.value_or(""), name.value_or(""), wanted}, now_ms);
  if (!outcome.view) return failed(outcome.failure);
  const RoomView& view = *outcome.view;
  Json body = news(view);
  // Empty text can stand for "nothing published", since a stored object is at least "{}".
  if (view.state.empty()) {
    body["state"] = nullptr;
  } else {
    // Stored by a publish as the compact text of a checked object; read back it is that object again.
    Json state = Json::parse(view.state, nullptr, false);
    if (!state.is_object()) return failed(Failure::UNAVAILABLE);  // not what a publish stored
    body["state"] = std::move(state);
    body["by"] = view.by;
    body["at"] = view.at_ms;
  }
  return {200, std::move(body)};
}

Answer RoomStore::publish(std::string_view room_segment, std::string_view text, long long now_ms) {
  const auto code = room_code(room_segment);
  if (!code) return bad("bad room code");
  // Checked before parsing, so an oversized body costs no parse.
  if (text.size() > MAX_BODY) return bad("body too large");
  // The last argument turns exceptions off: bad JSON comes back as a discarded value.
  Json state = Json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return bad("body is not a JSON object");

  Seat seat{*code, "", "", 1};
  if (auto it = state.find("by"); it != state.end()) {
    if (!it->is_string() || !valid_client_id(it->get_ref<const std::string&>())) return bad("bad client id");
    seat.by = it->get<std::string>();
  }
  // A null name counts as none, whereas a null "by" or "ch" is refused.
  if (auto it = state.find("name"); it != state.end() && !it->is_null()) {
    if (!it->is_string() || !valid_name(it->get_ref<const std::string&>())) return bad("bad name");
    seat.name = it->get<std::string>();
  }
  if (auto it = state.find("ch"); it != state.end()) {
    // The range is checked as long long before narrowing: 4294967297 would turn into 1 as an int.
    // A float such as 1.0 is no integer here and is refused.
    if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > CHANNEL_COUNT) {
      return bad("bad channel");
    }
    seat.wanted = it->get<int>();
  }
  if (auto it = state.find("items"); it != state.end() && !it->is_array()) return bad("items is not a list");

  // Stores the parsed object dumped again, so blanks between tokens are gone but fields unknown to
  // this code stay.
  const Outcome outcome = publish_seat(seat, state.dump(), now_ms);
  if (!outcome.view) return failed(outcome.failure);
  return {200, news(*outcome.view)};
}

}  // namespace quorvel::dashboard
