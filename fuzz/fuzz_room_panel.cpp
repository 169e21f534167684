// The settings window's room panel over any sync-info record: four rows for channels 1 to 4 in order;
// each label counts the names on its channel as the roster gives them, shows at most PANEL_NAMES_SHOWN
// names of at most PANEL_NAME_CHARS characters on one line of valid UTF-8; a row is disabled exactly
// when a press on it would not join, and only the own channel is starred.
//
// Input: the record's JSON text; anything that is not JSON stands for no record.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/text.h"
#include "settings/room_panel.h"

using namespace quorvel;

namespace {

bool one_line(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<Json> record;
  Json parsed = Json::parse(data, data + size, nullptr, false);
  if (!parsed.is_discarded()) record = std::move(parsed);

  const RoomPanel panel = room_panel(record);
  if (!one_line(panel.heading.text) || !panel.heading.text.starts_with("Room ")) std::abort();
  (void)Json(panel.heading.text).dump();  // throws on text that is not UTF-8
  static const Json none = Json::array();
  const Json* roster =
      record && record->is_object() && record->contains("roster") ? &(*record)["roster"] : &none;
  int starred = 0;
  for (int ch = 1; ch <= 4; ++ch) {
    const ChannelRow& row = panel.rows[static_cast<std::size_t>(ch - 1)];
    if (row.channel != ch) std::abort();
    const bool own = row.button.text.ends_with("  *");
    starred += own;
    if (row.button.text != "Channel " + std::to_string(ch) + (own ? "  *" : "")) std::abort();
    if (row.enabled != can_join(record, ch)) std::abort();
    const std::size_t count = roster_names(*roster, ch).size();
    if (!row.label.text.starts_with("[" + std::to_string(count) + "/4] ")) std::abort();
    if (!one_line(row.label.text)) std::abort();
    (void)Json(row.label.text).dump();
    // Every name shown is cut to PANEL_NAME_CHARS characters of at most four bytes.
    if (row.label.text.size() > 64 + PANEL_NAMES_SHOWN * (4 * PANEL_NAME_CHARS + 2)) std::abort();
  }
  if (starred != 1) std::abort();
  if (can_join(record, 0) || can_join(record, 5)) std::abort();
  return 0;
}
