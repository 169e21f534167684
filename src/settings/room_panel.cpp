#include "settings/room_panel.h"

#include <cmath>

#include "base/text.h"
#include "settings/validate.h"

namespace quorvel {
namespace {

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_of(const Json* v) {
  if (v == nullptr || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : v->dump();
}

// Where an entry sits: on every channel (none given), on a numbered one, or on none (not a whole number).
struct Seat {
  enum { every, numbered, nowhere } where = every;
  double channel = 0;
};

Seat seat_of(const Json* v) {
  if (v == nullptr || v->is_null()) return {};
  std::optional<double> number;
  if (v->is_number()) {
    number = v->get<double>();
  } else if (v->is_string()) {
    const std::string text = trim(v->get_ref<const std::string&>());
    if (text.empty()) return {Seat::numbered, 1};
    number = parse_decimal(text);
  }
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return {Seat::nowhere, 0};
  return {Seat::numbered, *number == 0 ? 1 : *number};
}

struct Entry {
  std::string name;
  Seat seat;
};

Entry entry_of(const Json& e) {
  if (e.is_object()) {
    const Json* ch = member(e, "ch");
    if (ch == nullptr) ch = member(e, "channel");
    std::string name = text_of(member(e, "name"));
    if (name.empty()) name = text_of(member(e, "n"));
    return {std::move(name), seat_of(ch)};
  }
  if (e.is_array() && e.size() >= 2) return {text_of(&e[0]), seat_of(&e[1])};
  return {text_of(&e), {}};
}

bool on_channel(const Seat& seat, int channel) {
  return seat.where == Seat::every || (seat.where == Seat::numbered && seat.channel == channel);
}

// The record's members, each falling back when missing or of the wrong type.
struct Record {
  std::string room;
  int channel = 1;
  long long peers = 0;
  bool ok = false;
  const Json* roster = nullptr;
};

Record read_record(const std::optional<Json>& record) {
  Record r;
  if (!record || !record->is_object()) return r;
  const Json& j = *record;
  r.room = text_of(member(j, "room"));
  if (const Json* ch = member(j, "channel"); ch && ch->is_number()) {
    double c = ch->get<double>();
    if (c >= 1 && c <= 4 && std::trunc(c) == c) r.channel = static_cast<int>(c);
  }
  if (const Json* p = member(j, "peers"); p && p->is_number()) {
    double n = p->get<double>();
    if (std::isfinite(n) && n >= 0 && n < 1e12) r.peers = static_cast<long long>(n);
  }
  if (const Json* ok = member(j, "ok")) r.ok = ok->is_boolean() ? ok->get<bool>() : false;
  r.roster = member(j, "roster");
  return r;
}

std::array<std::vector<std::string>, 4> names_by_channel(const Json* roster) {
  std::array<std::vector<std::string>, 4> out;
  if (roster == nullptr || !roster->is_array()) return out;
  for (const Json& e : *roster) {
    Entry entry = entry_of(e);
    if (entry.name.empty()) entry.name = "Unnamed";
    for (int ch = 1; ch <= 4; ++ch) {
      if (on_channel(entry.seat, ch)) out[static_cast<std::size_t>(ch - 1)].push_back(entry.name);
    }
  }
  return out;
}

bool full(std::size_t count, int channel, int own) {
  return count >= static_cast<std::size_t>(CHANNEL_CAP) && channel != own;
}

// A name as the panel shows it: on one line (control characters become blanks) and cut to its length.
std::string shown_name(const std::string& name) {
  std::string out = utf8_prefix(name, PANEL_NAME_CHARS);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  const std::size_t shown = std::min(names.size(), PANEL_NAMES_SHOWN);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += shown_name(names[i]);
  }
  if (names.size() > shown) out += " \u2026 +" + std::to_string(names.size() - shown);
  return out;
}

}  // namespace

std::vector<std::string> roster_names(const Json& roster, int channel) {
  std::vector<std::string> names;
  if (!roster.is_array()) return names;
  for (const Json& e : roster) {
    Entry entry = entry_of(e);
    if (!on_channel(entry.seat, channel)) continue;
    names.push_back(entry.name.empty() ? "Unnamed" : std::move(entry.name));
  }
  return names;
}

RoomPanel room_panel(const std::optional<Json>& record) {
  const Record r = read_record(record);
  RoomPanel panel;
  const std::string room = r.room.empty() ? "-" : r.room;
  const std::string peers = std::to_string(r.peers);
  panel.heading = r.ok ? ColouredText{"Room " + room + "   connected   " + peers + " here", UI_TEXT}
                       : ColouredText{"Room " + room + "   no room - solo   " + peers + " here", UI_AMBER};
  const auto names = names_by_channel(r.roster);
  for (int ch = 1; ch <= 4; ++ch) {
    const auto& on = names[static_cast<std::size_t>(ch - 1)];
    ChannelRow& row = panel.rows[static_cast<std::size_t>(ch - 1)];
    row.channel = ch;
    const bool own = ch == r.channel;
    const bool is_full = full(on.size(), ch, r.channel);
    row.button = {"Channel " + std::to_string(ch) + (own ? "  *" : ""),
                  own ? UI_ICE : (is_full ? UI_DIM : UI_TEXT)};
    row.enabled = !is_full;
    const std::string seats = "[" + std::to_string(on.size()) + "/4] ";
    if (is_full) {
      row.label = {seats + "FULL   " + joined(on), UI_AMBER};
    } else if (on.empty()) {
      row.label = {seats + "-", UI_DIM};
    } else {
      row.label = {seats + joined(on), UI_TEXT};
    }
  }
  return panel;
}

bool can_join(const std::optional<Json>& record, int channel) {
  if (channel < 1 || channel > 4) return false;
  static const Json no_roster = Json::array();
  const Record r = read_record(record);
  return !full(roster_names(r.roster ? *r.roster : no_roster, channel).size(), channel, r.channel);
}

}  // namespace quorvel
