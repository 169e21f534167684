#pragma once
// The settings window's room panel, free of any window system: who is on which of the room's four
// channels (from the sync-info record the program hands the window), the buttons to join one, and the
// re-check a press makes.
//
// The sync-info record is a JSON object with "room", "channel", "peers", "roster" and "ok"; any member may
// be missing or of the wrong type, and the roster is whatever the dashboard sent.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_form.h"

namespace quorvel {

// The names of the roster entries on `channel`, in roster order. An entry is an object ({"name"|"n",
// "ch"|"channel"}), an array whose first two elements are the name and the channel, or anything else,
// whose text is the name. An entry without a channel is on every channel; a channel of 0 or "" counts as
// 1; a channel that is not a whole number puts the entry on none. Empty names read "Unnamed".
std::vector<std::string> roster_names(const Json& roster, int channel);

// At most this many names are listed in a channel's label; the rest are counted ("… +N").
inline constexpr std::size_t PANEL_NAMES_SHOWN = 16;
// A name longer than this (in characters) is cut in the panel.
inline constexpr std::size_t PANEL_NAME_CHARS = 24;

inline constexpr std::string_view ROOM_PANEL_FOOTER =
    "Four to a channel. Moving someone else is on the timers page.";

struct ChannelRow {
  int channel = 1;
  ColouredText button;  // "Channel {ch}", "  *" on the own channel
  bool enabled = true;  // false when full
  ColouredText label;   // "[{count}/4] names", or "[{count}/4] FULL   names"
  bool operator==(const ChannelRow&) const = default;
};

struct RoomPanel {
  ColouredText heading;
  std::array<ChannelRow, 4> rows;
  bool operator==(const RoomPanel&) const = default;
};

// The panel for a sync-info record; nothing (sync_info returned nothing) reads as an empty record.
RoomPanel room_panel(const std::optional<Json>& record);

// Whether a press on a channel's button joins it, read from a fresh record: not when the channel is full
// (CHANNEL_CAP names or more and not the own channel) or not one of 1 to 4.
bool can_join(const std::optional<Json>& record, int channel);

}  // namespace quorvel
