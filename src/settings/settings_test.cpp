#include "settings/settings.h"

#include <gtest/gtest.h>

#include "support/crlf.h"

#include "settings/config.h"
#include "settings/settings_form.h"
#include "settings/validate.h"

namespace quorvel {
namespace {

using test_support::crlf;

// Every key of the table away from its default, in an order of its own, with keys of the user's among
// them: the order the file is written in is the table's, then the user's keys as they were read.
const std::string EVERY_KEY = R"({
  "zeta": "first of mine",
  "y": -7,
  "x": 1200,
  "scale": 1.5,
  "opacity": 0.5,
  "gamepad_map": "LB+A",
  "gamepad_reset": "B",
  "gamepad_start": "A",
  "gamepad_powerup": "DPAD_LEFT",
  "hotkey_quit": "CTRL+Q",
  "hotkey_settings": "F9",
  "hotkey_map": "M",
  "hotkey_hide": "H",
  "hotkey_reset": "R",
  "hotkey_start": "S",
  "hotkey_powerup": "P",
  "scrim_alpha": 96,
  "auto_banner": "no",
  "hill_timer": "yes",
  "auto_map": "no",
  "auto_sync": "no",
  "speech": "no",
  "sound": "no",
  "anchor": "shield-above",
  "idle_mode": "full",
  "style": "strip",
  "background": "solid",
  "position": "custom",
  "map": "construct",
  "channel": 3,
  "name": "Zo\u00eb",
  "room": "ALPHA",
  "dashboard_url": "http://127.0.0.1:8080",
  "last": [1, {"a": null}]
})";

const std::string EVERY_KEY_WRITTEN = crlf(R"({
  "dashboard_url": "http://127.0.0.1:8080",
  "room": "ALPHA",
  "name": "Zo\u00eb",
  "channel": 3,
  "map": "construct",
  "position": "custom",
  "background": "solid",
  "style": "strip",
  "idle_mode": "full",
  "anchor": "shield-above",
  "sound": "no",
  "speech": "no",
  "auto_sync": "no",
  "auto_map": "no",
  "hill_timer": "yes",
  "auto_banner": "no",
  "hotkey_powerup": "P",
  "hotkey_start": "S",
  "hotkey_reset": "R",
  "hotkey_hide": "H",
  "hotkey_map": "M",
  "hotkey_settings": "F9",
  "hotkey_quit": "CTRL+Q",
  "gamepad_powerup": "DPAD_LEFT",
  "gamepad_start": "A",
  "gamepad_reset": "B",
  "gamepad_map": "LB+A",
  "opacity": 0.5,
  "scale": 1.5,
  "x": 1200,
  "y": -7,
  "zeta": "first of mine",
  "scrim_alpha": 96,
  "last": [
    1,
    {
      "a": null
    }
  ]
})");

TEST(SettingsTable, DrivesLoadingValidationTheFormAndTheBytes) {
  const Settings s = parse_config(EVERY_KEY);
  // Load: every typed field took the file's value.
  EXPECT_EQ(s.position, Position::custom);
  EXPECT_EQ(s.background, Background::solid);
  EXPECT_EQ(s.style, Style::strip);
  EXPECT_EQ(s.idle_mode, IdleMode::full);
  EXPECT_EQ(s.anchor, AnchorChoice::shield_above);
  EXPECT_EQ(s.hill_timer, HillMode::always);
  EXPECT_FALSE(s.sound || s.speech || s.auto_sync || s.auto_map || s.auto_banner);
  EXPECT_EQ(s.channel, 3);
  EXPECT_EQ(s.scrim_alpha, 96);
  EXPECT_EQ(s.x, 1200);
  EXPECT_EQ(s.y, -7);

  // The bytes: the table's order, the user's keys after it in read order, and a second round the same.
  EXPECT_EQ(format_config(s), EVERY_KEY_WRITTEN);
  EXPECT_EQ(parse_config(EVERY_KEY_WRITTEN), s);
  EXPECT_EQ(format_config(parse_config(EVERY_KEY_WRITTEN)), EVERY_KEY_WRITTEN);

  // The form: each field starts at the file's value, and saving those texts unchanged is accepted and
  // changes nothing, here or from the defaults.
  std::map<std::string, std::string> texts;
  const Json file = Json::parse(EVERY_KEY);
  for (const SettingsField& f : SETTINGS_FIELDS) {
    const Json& value = file[std::string(f.key)];
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    EXPECT_EQ(field_start_text(s, f), text) << f.key;
    texts[std::string(f.key)] = field_start_text(s, f);
  }
  const Validation v = validate_config(texts);
  EXPECT_TRUE(v.errors.empty());
  Settings again = s;
  merge_fields(again, v.values);
  EXPECT_EQ(again, s);
  Settings from_defaults = DEFAULT_SETTINGS();
  ASSERT_TRUE(save_settings(from_defaults, texts, nullptr, nullptr).saved);
  for (const SettingsField& f : SETTINGS_FIELDS) EXPECT_EQ(f.value(from_defaults), f.value(s)) << f.key;
  EXPECT_EQ(from_defaults.x, DEFAULT_SETTINGS().x);  // not a field: left alone
}

TEST(SettingsTable, EveryRowIsWholeAndItsDefaultPassesItsRule) {
  std::size_t fields = 0;
  for (const SettingsField& row : SETTINGS_TABLE) {
    EXPECT_EQ(find_setting(row.key), &row) << row.key;
    Settings s = DEFAULT_SETTINGS();
    EXPECT_TRUE(row.take(s, row, std::string(row.default_text))) << row.key;
    EXPECT_EQ(s, DEFAULT_SETTINGS()) << row.key;
    if (row.place < 0) continue;
    ++fields;
    EXPECT_FALSE(row.label.empty()) << row.key;
    EXPECT_EQ(SETTINGS_FIELDS[static_cast<std::size_t>(row.place)].key, row.key);
    const std::vector<std::string> choices = field_choices(row.kind);
    if (!choices.empty()) {
      EXPECT_NE(std::find(choices.begin(), choices.end(), field_start_text(s, row)), choices.end())
          << row.key;
    }
  }
  EXPECT_EQ(fields, SETTINGS_FIELDS.size());
  EXPECT_EQ(written_keys().size(), 31u);
  EXPECT_EQ(find_setting("zeta"), nullptr);
}

}  // namespace
}  // namespace quorvel
