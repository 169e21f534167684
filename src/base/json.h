#pragma once
// The JSON type of every file and message the program reads or writes, and the on/off test of settings.

#include <nlohmann/json.hpp>

namespace quorvel {

// Ordered, so a settings file written back keeps the order its author gave it.
using Json = nlohmann::ordered_json;

// The on/off test of settings: absent gives the default; flags give themselves; whole numbers are on
// only when 1; floating-point numbers are off; texts are on for yes/true/1/on in any case and spacing.
bool yes(const Json* value, bool default_value = true);
inline bool yes(const Json& value, bool default_value = true) {
  return yes(&value, default_value);
}

}  // namespace quorvel
