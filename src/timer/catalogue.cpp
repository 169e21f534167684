/*
 * Holds the item records and the ordered map list, and looks entries up by key. The shared item
 * constants act as templates: MAPS builds its maps from copies that carry the first spawn for that
 * map. Lookups scan the list in order and compare keys exactly.
 */
#include "timer/catalogue.h"

namespace quorvel {

// The interval adds the 3 s lag to the base time, so SNIPER comes back every 150 + 3 = 153 s and
// ROCKETS every 183 s.
const ItemDef SNIPER{"sniper", "SNIPER", 150 + static_cast<int>(SPAWN_LAG), "fixed", "#00e5ff", false, 0, {}};
const ItemDef ROCKETS{"rockets", "ROCKETS", 180 + static_cast<int>(SPAWN_LAG), "fixed", "#ef4444", false,
                      0,         {}};
// The powerups respawn on a plain 120 s cycle: no spawn lag.
const ItemDef CUSTOM{"custom", "CUSTOM", 120, "fixed", "#e8ff00", true, 0, {}};
const ItemDef CAMO{"camo", "CAMO", 120, "fixed", "#a78bfa", true, 0, {}};

ItemDef with_first_spawn(const ItemDef& defn, int first_spawn) {
  ItemDef copy = defn;
  copy.first_spawn = first_spawn;
  return copy;
}

const Catalogue& MAPS() {
  static const Catalogue maps{
      {"guardian", {"GUARDIAN", {with_first_spawn(CAMO, POWERUP_FIRST), with_first_spawn(SNIPER, 0)}}},
      {"pit",
       {"THE PIT",
        {with_first_spawn(SNIPER, 0), with_first_spawn(ROCKETS, 0),
         with_first_spawn(CUSTOM, POWERUP_FIRST)}}},
      {"construct",
       {"CONSTRUCT",
        {with_first_spawn(SNIPER, 0), with_first_spawn(ROCKETS, 0), with_first_spawn(CUSTOM, 120)}}},
      {"narrows", {"NARROWS", {with_first_spawn(SNIPER, 0), with_first_spawn(ROCKETS, 0)}}},
  };
  return maps;
}

std::vector<std::string> map_keys(const Catalogue& catalogue) {
  std::vector<std::string> keys;
  keys.reserve(catalogue.size());
  for (const auto& entry : catalogue) keys.push_back(entry.key);
  return keys;
}

// The result points into catalogue, so it is valid only while that vector lives unchanged; the
// MAPS default lasts until the program exits.
const MapDef* find_map(std::string_view key, const Catalogue& catalogue) {
  for (const auto& entry : catalogue) {
    if (entry.key == key) return &entry.map;
  }
  return nullptr;
}

bool is_map_key(std::string_view key, const Catalogue& catalogue) {
  return find_map(key, catalogue) != nullptr;
}

const HillRotation* hill_rotation(std::string_view map_key) {
  static const HillRotation construct{120, {"SNIPER", "OPEN", "SNIPER", "CLOSED"}};
  return map_key == "construct" ? &construct : nullptr;
}

}  // namespace quorvel
