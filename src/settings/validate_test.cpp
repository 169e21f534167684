#include "settings/validate.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Errors = std::map<std::string, std::string>;

// The texts of the settings window's fields holding these values: texts as they are, numbers as their JSON
// text.
std::map<std::string, std::string> texts(const Json& values) {
  std::map<std::string, std::string> out;
  for (const auto& e : values.items())
    out[e.key()] = e.value().is_string() ? e.value().get<std::string>() : e.value().dump();
  return out;
}

// The validated fields as the file holds them.
Json fields(const Settings& s) {
  Json out = settings_json(s);
  out.erase("x");
  out.erase("y");
  return out;
}

TEST(Validate, DefaultsPassUnchanged) {
  Validation result = validate_config({});
  EXPECT_TRUE(result.errors.empty());
  Json expected = settings_json(DEFAULT_SETTINGS());
  expected.erase("x");
  expected.erase("y");
  expected["room"] = "";  // a missing room means solo
  expected["dashboard_url"] = "";
  for (const char* key : {"hotkey_powerup", "hotkey_start", "hotkey_reset", "hotkey_hide", "hotkey_map",
                          "hotkey_settings", "hotkey_quit", "gamepad_powerup"}) {
    expected[key] = "";  // a missing binding is unbound
  }
  EXPECT_EQ(fields(result.values), expected);
  EXPECT_EQ(fields(result.values).size(), 29u);
  EXPECT_TRUE(validate_config(texts(settings_json(DEFAULT_SETTINGS()))).errors.empty());
}

TEST(Validate, CleanRoom) {
  const std::pair<const char*, const char*> cases[] = {
      {" squad-2 ", "SQUAD2"}, {"abcdefghij", "ABCDEFGH"}, {"!!", ""}, {"Zo\xc3\xab 1", "ZO1"}, {"", ""},
  };
  for (const auto& [raw, room] : cases) EXPECT_EQ(CLEAN_ROOM(raw), room) << raw;
}

TEST(Validate, FieldsAndFallbacks) {
  struct Case {
    const char* key;
    Json raw;
    Json value;
  };
  const Case cases[] = {
      {"channel", "3.7", 3},
      {"channel", "9", 4},
      {"channel", "0", 1},
      {"channel", "-2", 1},
      {"channel", " 2 ", 2},
      {"channel", 3, 3},
      {"map", " PIT ", "pit"},
      {"map", "zanzibar", "pit"},
      {"position", "Top-Right", "top-right"},
      {"background", "glass", "dim"},
      {"style", "STRIP", "strip"},
      {"idle_mode", "hide", "hide"},
      {"hill_timer", "maybe", "auto"},
      {"hill_timer", " No ", "no"},
      {"hill_timer", "AUTO", "auto"},
      {"hill_timer", "sometimes", "auto"},
      {"anchor", "grenade-left", "grenade-left"},
      {"anchor", "GRENADE-LEFT", "weapon-right"},
      {"sound", "TRUE", "yes"},
      {"speech", "1", "yes"},
      {"auto_sync", "On", "yes"},
      {"auto_map", "y", "no"},
      {"auto_banner", "off", "no"},
      {"sound", "", "no"},
      {"hotkey_powerup", " ctrl+f1 ", "ctrl+f1"},
      {"gamepad_map", " lb+dpad-left ", "LB+DPAD-LEFT"},
      {"opacity", "5", 1.0},
      {"opacity", "0", 0.2},
      {"scale", "1.5", 1.5},
      {"scale", "1e400", 2.5},
      {"dashboard_url", " https://dash.example.org/ ", "https://dash.example.org"},
      {"dashboard_url", "", ""},
      {"name", std::string(30, 'n'), std::string(24, 'n')},
      {"name", std::string(23, 'n') + "\n\nx", std::string(23, 'n')},
  };
  for (const auto& c : cases) {
    Validation result = validate_config(texts(Json{{c.key, c.raw}}));
    EXPECT_EQ(fields(result.values)[c.key], c.value) << c.key << " " << c.raw.dump();
    EXPECT_TRUE(result.errors.empty()) << c.key << " " << c.raw.dump();
  }
}

TEST(Validate, Messages) {
  struct Case {
    Json values;
    Errors errors;
    const char* key;
    Json value;
  };
  const Case cases[] = {
      {{{"channel", "x"}}, {{"channel", "a whole number from 1 to 4"}}, "channel", 1},
      {{{"channel", "inf"}}, {{"channel", "a whole number from 1 to 4"}}, "channel", 1},
      {{{"opacity", "abc"}}, {{"opacity", "a number between 0.2 and 1.0"}}, "opacity", 0.85},
      {{{"scale", "0x2"}}, {{"scale", "a number between 0.6 and 2.5"}}, "scale", 1.0},
      {{{"dashboard_url", "ftp://x/"}},
       {{"dashboard_url", "must start with http:// or https://"}},
       "dashboard_url",
       "ftp://x"},
      {{{"dashboard_url", "HTTPS://x"}},
       {{"dashboard_url", "must start with http:// or https://"}},
       "dashboard_url",
       "HTTPS://x"},
      {{{"hotkey_quit", "F13"}}, {{"hotkey_quit", "not a key we recognise"}}, "hotkey_quit", "F13"},
      {{{"gamepad_start", "lt"}}, {{"gamepad_start", "not a controller button"}}, "gamepad_start", "LT"},
      {{{"hotkey_powerup", "F1"}, {"hotkey_start", "f1"}},
       {{"hotkey_start", "same as powerup"}},
       "hotkey_start",
       "f1"},
      {{{"hotkey_hide", "X"}, {"hotkey_map", "x"}, {"hotkey_quit", "X"}},
       {{"hotkey_map", "same as hide"}, {"hotkey_quit", "same as map"}},
       "hotkey_quit",
       "X"},
      {{{"hotkey_start", "F13"}, {"hotkey_reset", "f13"}},
       {{"hotkey_start", "not a key we recognise"}, {"hotkey_reset", "same as start"}},
       "hotkey_reset",
       "f13"},
      {{{"hotkey_powerup", "CTRL+F1"}, {"hotkey_start", "CONTROL+F1"}}, {}, "hotkey_start", "CONTROL+F1"},
      {{{"gamepad_powerup", "a"}, {"gamepad_map", "A"}, {"hotkey_start", "A"}},
       {{"gamepad_map", "same as powerup"}},
       "gamepad_map",
       "A"},
      {{{"hotkey_powerup", ""}, {"hotkey_start", " "}}, {}, "hotkey_start", ""},
  };
  for (const auto& c : cases) {
    Validation result = validate_config(texts(c.values));
    EXPECT_EQ(result.errors, c.errors) << c.values.dump();
    EXPECT_EQ(fields(result.values)[c.key], c.value) << c.values.dump();
  }
}

TEST(Validate, ParseDecimal) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"3", 3},
      {" -2.5 ", -2.5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"+4", 4},
      {"", std::nullopt},
      {".", std::nullopt},
      {"0x10", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e", std::nullopt},
      {"1 2", std::nullopt},
      {"3abc", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal(text), value) << text;
}

}  // namespace
}  // namespace quorvel
