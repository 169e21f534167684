#pragma once
// The rules that turn what a user typed into settings. Pure: reads and writes nothing else.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quorvel {

struct Validation {
  Settings values;                            // the 29 fields of the settings window; the rest default
  std::map<std::string, std::string> errors;  // field key to message, for every field not accepted
};

// `texts` maps field keys to the text of each field, by the rules of SETTINGS_TABLE. A missing entry or
// binding is empty (an empty room means solo, an empty binding unbound); any other missing field counts
// as its default.
Validation validate_config(const std::map<std::string, std::string>& texts);

// Copies the 29 fields of the settings window from `from`, leaving the other settings as they are.
void merge_fields(Settings& into, const Settings& from);

// The squad code: upper case, letters and digits only, at most 8.
std::string CLEAN_ROOM(std::string_view value);

// A plain decimal number ("3", "-2.5", ".5", "1e3", blanks around allowed; one too large for a double
// is infinite); nothing for anything else, hexadecimal, "inf" and "nan" included.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace quorvel
