#pragma once
// The fixed knowledge of the game: match constants, the item catalogue of every supported map and the
// King of the Hill rotation.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

inline constexpr double SPAWN_LAG = 3;
inline constexpr double MATCH_LENGTH = 900;
inline constexpr double WARN_AT = 20;
inline constexpr double UP_WINDOW = 4;
inline constexpr double ASSUME_TAKEN_AFTER = 30;
inline constexpr double MAP_CONFIRM_SECS = 3;
inline constexpr double NO_CLOCK_RESET = 10;
inline constexpr double NEW_MATCH_JUMP = 30;
inline constexpr int POWERUP_FIRST = 15;

struct ItemDef {
  std::string key;
  std::string name;
  int interval = 0;
  std::string timing = "fixed";
  std::string colour;
  bool silent = false;
  int first_spawn = 0;
  std::optional<std::string> voice;
};

struct MapDef {
  std::string name;
  std::vector<ItemDef> items;
};

struct HillRotation {
  int interval = 0;
  std::vector<std::string> sequence;
};

// One catalogue entry; a catalogue is an ordered list of them. The order is the map command's order.
struct MapEntry {
  std::string key;
  MapDef map;
};
using Catalogue = std::vector<MapEntry>;

extern const ItemDef SNIPER;
extern const ItemDef ROCKETS;
extern const ItemDef CUSTOM;
extern const ItemDef CAMO;

// The shipped catalogue: "guardian", "pit", "construct", "narrows", in that order.
const Catalogue& MAPS();
inline constexpr std::string_view FALLBACK_MAP = "pit";

// A copy of defn with first_spawn set; every map holds its own copies.
ItemDef with_first_spawn(const ItemDef& defn, int first_spawn);

std::vector<std::string> map_keys(const Catalogue& catalogue = MAPS());
// The entry of key, or nullptr when key is not in the catalogue.
const MapDef* find_map(std::string_view key, const Catalogue& catalogue = MAPS());
bool is_map_key(std::string_view key, const Catalogue& catalogue = MAPS());

// Rotation of the hill on a map, or nullptr for maps without one.
const HillRotation* hill_rotation(std::string_view map_key);

}  // namespace quorvel
