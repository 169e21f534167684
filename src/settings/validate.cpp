/*
 * Turns the raw texts of the settings fields into a Settings value and a map of errors by field
 * key. validate_config starts from the defaults, lets each row take its own text, and only then
 * compares the bindings with one another, since that needs every value in place. The number and
 * room helpers work on single texts, and merge_fields copies the table's fields between two
 * Settings.
 */
#include "settings/validate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/text.h"

namespace quorvel {
namespace {

// Each binding whose upper-cased text repeats an earlier field of its kind names the latest such field.
void flag_duplicates(const Settings& cleaned, FieldKind kind, std::map<std::string, std::string>& errors) {
  std::vector<std::pair<std::string_view, std::string>> seen;
  for (const SettingsField& row : SETTINGS_TABLE) {
    if (row.kind != kind) continue;
    const std::string text = to_upper_ascii(row.value(cleaned).get<std::string>());
    // Searches backwards to find the latest match. Empty bindings never count as duplicates.
    for (auto earlier = seen.rbegin(); !text.empty() && earlier != seen.rend(); ++earlier) {
      if (earlier->second == text) {
        const std::string_view key = earlier->first;
        // Drops the key's prefix up to the first underscore: "key_mute" gives "same as mute".
        // Without an underscore, npos + 1 wraps to 0 and the whole key is kept.
        errors[std::string(row.key)] = "same as " + std::string(key.substr(key.find('_') + 1));
        break;
      }
    }
    seen.emplace_back(row.key, text);
  }
}

}  // namespace

std::optional<double> parse_decimal(std::string_view raw) {
  const std::string text = trim(raw);
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < n && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Needs a digit on either side of the point: "5." and ".5" pass, "." does not.
  if (mantissa == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);  // may overflow to infinity; callers clamp
}

std::string CLEAN_ROOM(std::string_view value) {
  std::string room;
  for (char c : to_upper_ascii(value)) {
    // Counts only kept characters: "ab-12 cd34ef" becomes "AB12CD34".
    if (room.size() == 8) break;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) room += c;
  }
  return room;
}

Validation validate_config(const std::map<std::string, std::string>& texts) {
  Validation out{DEFAULT_SETTINGS(), {}};
  for (const SettingsField& row : SETTINGS_FIELDS) {
    const auto text = texts.find(std::string(row.key));
    const std::optional<std::string> raw =
        text == texts.end() ? std::nullopt : std::optional<std::string>(valid_utf8(text->second));
    if (!row.take(out.values, row, raw)) out.errors[std::string(row.key)] = std::string(row.error);
  }
  flag_duplicates(out.values, FieldKind::key, out.errors);
  flag_duplicates(out.values, FieldKind::pad, out.errors);
  return out;
}

void merge_fields(Settings& into, const Settings& from) {
  for (const SettingsField& row : SETTINGS_FIELDS) row.copy(into, from);
}

}  // namespace quorvel
