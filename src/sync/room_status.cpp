#include "sync/room_status.h"

#include <algorithm>
#include <initializer_list>

namespace quorvel {
namespace {

// Joined by appending: GCC 12 at -O3 reports a false -Wrestrict for "literal" + std::string chains.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace

std::optional<std::string> room_fault(const SyncInfo& info) {
  if (!info.enabled) return "no room \u2014 solo";
  if (!info.live) return "room \u2026";
  return std::nullopt;
}

std::optional<std::string> room_hint(const SyncInfo& info) {
  if (!info.enabled || !info.live) return std::nullopt;
  return concat({info.room, "\u00b7", std::to_string(info.channel), " \u00b7 ",
                 std::to_string(std::max(info.peers, 1))});
}

std::optional<std::string> update_status(std::string_view update, std::string_view version) {
  if (update.empty()) return std::nullopt;
  return concat({"v", update, " available (you have v", version, ") \u2014 right-click to download"});
}

std::optional<std::string> update_menu_entry(std::string_view update) {
  if (update.empty()) return std::nullopt;
  return concat({"Download v", update, " \u2026"});
}

}  // namespace quorvel
