#pragma once
// A catalogue with the pickup-timed items the shipped maps don't have.

#include "timer/catalogue.h"

namespace quorvel::test_support {

// Pit holds a pickup item up from the start (custom), a pickup item first up at 45 s (camo) and a fixed
// item due at 100 s (due); Narrows the shipped sniper.
inline const Catalogue& pickup_catalogue() {
  static const Catalogue catalogue{
      {"pit",
       {"PICKUP",
        {ItemDef{"custom", "CUSTOM", 120, "pickup", "#e8ff00", true, 0, {}},
         ItemDef{"camo", "CAMO", 120, "pickup", "#a78bfa", true, 45, {}},
         ItemDef{"due", "DUE", 100, "fixed", "#ffffff", false, 0, {}}}}},
      {"narrows", {"NARROWS", {ItemDef{"sniper", "SNIPER", 153, "fixed", "#00e5ff", false, 0, {}}}}},
  };
  return catalogue;
}

}  // namespace quorvel::test_support
