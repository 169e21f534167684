#pragma once
// The JSON type of every file and message the program reads or writes.

#include <nlohmann/json.hpp>

namespace quorvel {

// Ordered, so a settings file written back keeps the order its author gave it.
using Json = nlohmann::ordered_json;

}  // namespace quorvel
