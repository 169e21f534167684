#pragma once
// The room's and the version check's pieces of the strip's status line and right-click menu.

#include <optional>
#include <string>
#include <string_view>

#include "sync/sync_client.h"

namespace quorvel {

// The fault: "no room — solo" without a room, "room …" while the room is not live (including before the
// first answer), nothing while it is.
std::optional<std::string> room_fault(const SyncInfo& info);
// The hint while the room is live: room code, "·", channel, " · ", peers but at least 1 ("SQUAD·1 · 1").
std::optional<std::string> room_hint(const SyncInfo& info);
// "v{update} available (you have v{version}) — right-click to download", or nothing when update is empty.
std::optional<std::string> update_status(std::string_view update, std::string_view version);
// The menu's first entry, "Download v{update} …", or nothing when update is empty.
std::optional<std::string> update_menu_entry(std::string_view update);

}  // namespace quorvel
