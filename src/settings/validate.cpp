#include "settings/validate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/text.h"
#include "input/key_spec.h"
#include "input/pad_spec.h"
#include "timer/catalogue.h"

namespace quorvel {
namespace {

// The text of a raw field value; nothing when the field is missing or null.
std::optional<std::string> field_text(const Json& values, const char* key) {
  if (!values.is_object()) return std::nullopt;
  auto it = values.find(key);
  if (it == values.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

template <std::size_t N>
bool one_of(const std::string& value, const std::array<std::string_view, N>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool in(const std::string& value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

constexpr const char* HOTKEY_FIELDS[] = {"hotkey_powerup", "hotkey_start",    "hotkey_reset", "hotkey_hide",
                                         "hotkey_map",     "hotkey_settings", "hotkey_quit"};
constexpr const char* GAMEPAD_FIELDS[] = {"gamepad_powerup", "gamepad_start", "gamepad_reset", "gamepad_map"};

// Each binding whose upper-cased text repeats an earlier field of its group names the latest such field.
void flag_duplicates(const Config& cleaned, std::span<const char* const> fields,
                     std::map<std::string, std::string>& errors) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string text = to_upper_ascii(cleaned[fields[i]].get<std::string>());
    if (text.empty()) continue;
    for (std::size_t j = i; j-- > 0;) {
      if (to_upper_ascii(cleaned[fields[j]].get<std::string>()) == text) {
        const std::string_view earlier = fields[j];
        errors[fields[i]] = "same as " + std::string(earlier.substr(earlier.find('_') + 1));
        break;
      }
    }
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
    if (room.size() == 8) break;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) room += c;
  }
  return room;
}

Validation validate_config(const Json& values) {
  Validation out;
  Config& v = out.values;
  v = Json::object();
  auto& errors = out.errors;
  auto text = [&](const char* key, std::string_view fallback) {
    return field_text(values, key).value_or(std::string(fallback));
  };

  std::string url = trim(text("dashboard_url", ""));
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!url.empty() && !url.starts_with("http://") && !url.starts_with("https://")) {
    errors["dashboard_url"] = "must start with http:// or https://";
  }
  v["dashboard_url"] = url;
  v["room"] = CLEAN_ROOM(text("room", ""));
  // Trimmed after the cut too: a blank at the cut would otherwise be taken off at the next save.
  v["name"] = trim(utf8_prefix(trim(text("name", "")), 24));

  if (auto channel = parse_decimal(text("channel", "1")); channel && std::isfinite(*channel)) {
    v["channel"] = static_cast<int>(std::clamp(std::trunc(*channel), 1.0, 4.0));
  } else {
    errors["channel"] = "a whole number from 1 to 4";
    v["channel"] = 1;
  }

  auto choice = [&](const char* key, const char* fallback, auto&& allowed) {
    std::string value = to_lower_ascii(trim(text(key, fallback)));
    v[key] = allowed(value) ? value : std::string(fallback);
  };
  choice("map", "pit", [](const std::string& s) { return is_map_key(s); });
  choice("position", "top-centre", [](const std::string& s) { return one_of(s, POSITIONS); });
  choice("background", "dim", [](const std::string& s) { return one_of(s, BACKGROUNDS); });
  choice("style", "hud", [](const std::string& s) { return in(s, {"hud", "strip"}); });
  choice("idle_mode", "shrink", [](const std::string& s) { return in(s, {"shrink", "hide", "full"}); });
  choice("hill_timer", "auto", [](const std::string& s) { return in(s, {"auto", "yes", "no"}); });

  const std::string anchor = trim(text("anchor", "weapon-right"));
  v["anchor"] = one_of(anchor, ANCHOR_CHOICES) ? anchor : std::string("weapon-right");

  for (const char* key : {"sound", "speech", "auto_sync", "auto_map", "auto_banner"}) {
    const std::string value = to_lower_ascii(trim(text(key, "yes")));
    v[key] = in(value, {"yes", "true", "1", "on"}) ? "yes" : "no";
  }

  for (const char* key : HOTKEY_FIELDS) {
    const std::string spec = trim(text(key, ""));
    if (!spec.empty() && !parse_hotkey(spec)) errors[key] = "not a key we recognise";
    v[key] = spec;
  }
  for (const char* key : GAMEPAD_FIELDS) {
    const std::string spec = to_upper_ascii(trim(text(key, "")));
    if (!spec.empty() && !parse_gamepad(spec)) errors[key] = "not a controller button";
    v[key] = spec;
  }
  flag_duplicates(v, HOTKEY_FIELDS, errors);
  flag_duplicates(v, GAMEPAD_FIELDS, errors);

  auto number = [&](const char* key, double fallback, double lo, double hi, const char* message) {
    auto raw = field_text(values, key);
    auto value = raw ? parse_decimal(*raw) : std::optional<double>(fallback);
    if (value) {
      v[key] = std::clamp(*value, lo, hi);
    } else {
      errors[key] = message;
      v[key] = fallback;
    }
  };
  number("opacity", 0.85, 0.2, 1.0, "a number between 0.2 and 1.0");
  number("scale", 1.0, 0.6, 2.5, "a number between 0.6 and 2.5");

  Config ordered = Json::object();  // the settings' own order, for whoever lists them
  for (const auto& entry : DEFAULT_CONFIG().items()) {
    if (v.contains(entry.key())) ordered[entry.key()] = std::move(v[entry.key()]);
  }
  v = std::move(ordered);
  return out;
}

}  // namespace quorvel
