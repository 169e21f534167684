/*
 * Turns a loosely typed JSON value into an on/off answer. Only an absent value takes the default;
 * a present null, array or object is off.
 */
#include "base/json.h"

#include <cstdint>
#include <string>

#include "base/text.h"

namespace quorvel {

bool yes(const Json* value, bool default_value) {
  if (value == nullptr) return default_value;
  if (value->is_boolean()) return value->get<bool>();
  // Unsigned values are compared unsigned, so a huge one is not squeezed into a signed type.
  if (value->is_number_integer())
    return value->is_number_unsigned() ? value->get<std::uint64_t>() == 1 : value->get<std::int64_t>() == 1;
  if (value->is_number_float()) return false;
  if (value->is_string()) {
    std::string text = to_lower_ascii(trim(value->get_ref<const std::string&>()));
    return text == "yes" || text == "true" || text == "1" || text == "on";
  }
  return false;
}

}  // namespace quorvel
