#pragma once
// The rules that turn what a user typed into settings. Pure: reads and writes nothing else.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/config.h"

namespace quorvel {

struct Validation {
  Config values;                              // exactly the 29 fields of the settings window
  std::map<std::string, std::string> errors;  // field key to message, for every field not accepted
};

// `values` maps field keys to raw values (as a rule the text of each field); a missing key counts as
// its default. A value that is not text is read as its JSON text.
Validation validate_config(const Json& values);

// The squad code: upper case, letters and digits only, at most 8.
std::string CLEAN_ROOM(std::string_view value);

// A plain decimal number ("3", "-2.5", ".5", "1e3", blanks around allowed; one too large for a double
// is infinite); nothing for anything else, hexadecimal, "inf" and "nan" included.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace quorvel
