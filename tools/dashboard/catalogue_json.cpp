/*
 * Copies the catalogue into nested JSON arrays, one pass per map and item, so array order is
 * catalogue order and an empty catalogue gives an empty maps array.
 */
#include "catalogue_json.h"

namespace quorvel::dashboard {

Json catalogue_json(const Catalogue& catalogue) {
  Json maps = Json::array();
  for (const MapEntry& entry : catalogue) {
    Json items = Json::array();
    for (const ItemDef& item : entry.map.items) {
      items.push_back(Json{{"key", item.key},
                           {"name", item.name},
                           {"interval", item.interval},
                           {"timing", item.timing},
                           {"colour", item.colour},
                           {"firstSpawn", item.first_spawn}});
    }
    // items is built afresh for each map, so it can be moved out instead of copied.
    maps.push_back(Json{{"key", entry.key}, {"name", entry.map.name}, {"items", std::move(items)}});
  }
  return Json{
      {"matchLength", MATCH_LENGTH}, {"warnAt", WARN_AT}, {"upWindow", UP_WINDOW}, {"maps", std::move(maps)}};
}

}  // namespace quorvel::dashboard
