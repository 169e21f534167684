#pragma once
// The overlay's own item catalogue as JSON, for the timers page: one source of truth for maps, items,
// intervals and colours.

#include "base/json.h"
#include "timer/catalogue.h"

namespace quorvel::dashboard {

// {"matchLength", "warnAt", "upWindow", "maps": [{"key", "name", "items": [{"key", "name", "interval",
// "timing", "colour", "firstSpawn"}]}]} in catalogue order.
Json catalogue_json(const Catalogue& catalogue = MAPS());

}  // namespace quorvel::dashboard
