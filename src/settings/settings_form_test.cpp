/*
 * Checks the settings window's logic without opening a window: the field table and its tabs, the
 * texts and choices shown, and what Save does with good, bad and extreme input. Most save tests
 * start from the texts of the default settings, change a few and pass them through SaveRig, which
 * records what was written and what was handed on. Expected values are spelled out as literals, so
 * a changed label, default or field order has to be changed here as well.
 */
#include "settings/settings_form.h"

#include <gtest/gtest.h>

#include <set>

#include "settings/config.h"
#include "settings/validate.h"

namespace quorvel {
namespace {

// The field texts a freshly opened window holds for cfg.
std::map<std::string, std::string> start_texts(const Settings& cfg) {
  std::map<std::string, std::string> texts;
  // Each of the 29 fields gets an entry, so a test that overrides one text knows that the others
  // are valid.
  for (const SettingsField& f : SETTINGS_FIELDS) texts[std::string(f.key)] = field_start_text(cfg, f);
  return texts;
}

std::size_t field_index(std::string_view key) {
  for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
    if (SETTINGS_FIELDS[i].key == key) return i;
  }
  ADD_FAILURE() << "no field " << key;
  // Index 0 keeps the caller within the array; the failure recorded above already fails the test.
  return 0;
}

TEST(SettingsFields, AreTheValidatedKeysInTabOrder) {
  // With no texts at all, validation still yields a full Settings, whose JSON lists the 31 written
  // keys. Taking out x and y, which have no field, leaves the 29 that the tabs must show.
  const Validation v = validate_config({});
  std::vector<std::string> validated;
  const Json file = settings_json(v.values);
  for (const auto& e : file.items()) {
    if (e.key() != "x" && e.key() != "y") validated.push_back(e.key());
  }
  std::set<std::string> fields;
  std::size_t flat = 0;
  for (const SettingsTab& tab : SETTINGS_TABS) {
    for (const SettingsField& f : tab.fields) {
      // Walking the tabs one after another must meet the same rows as SETTINGS_FIELDS, which shows
      // that the slices neither overlap nor leave a gap.
      EXPECT_EQ(f.key, SETTINGS_FIELDS[flat++].key) << tab.name;
      fields.insert(std::string(f.key));
    }
  }
  EXPECT_EQ(flat, 29u);
  // Compared as sets because the file's order differs from the window's. Together with the count
  // of 29 this also rules out a key that appears twice.
  EXPECT_EQ(fields, std::set<std::string>(validated.begin(), validated.end()));
  const char* names[] = {"Room", "Overlay", "Detection", "Controls", "Advanced"};
  for (std::size_t t = 0; t < 5; ++t) EXPECT_EQ(SETTINGS_TABS[t].name, names[t]);
  EXPECT_EQ(SETTINGS_TABS[0].fields.size(), 3u);
  // Seven hotkeys and four pad bindings.
  EXPECT_EQ(SETTINGS_TABS[3].fields.size(), 11u);
}

TEST(SettingsFields, LabelsAndHelpTextsAsWritten) {
  struct Case {
    const char* key;
    const char* label;
    const char* help;
  };
  static const Case cases[] = {
      {"name", "Your name", "Shows in the roster below so the squad can see who is where."},
      {"sound", "Beeps", ""},
      {"scale", "Size (0.6 - 2.5)", "Takes effect next launch."},
      {"auto_banner", "Read Halo's own banners",
       "Uses the 1 minute, 30 seconds and Game over callouts as extra sync."},
      {"hotkey_quit", "Quit overlay", ""},
      {"opacity", "Strip opacity (0.2 - 1.0)", "Only applies to the old strip style."},
      {"dashboard_url", "Dashboard URL", "Where the sync room lives. No reason to change this."},
  };
  for (const Case& c : cases) {
    const SettingsField& f = SETTINGS_FIELDS[field_index(c.key)];
    EXPECT_EQ(f.label, c.label) << c.key;
    EXPECT_EQ(f.help, c.help) << c.key;
  }
  // The two help texts with two blanks after a full stop, and nowhere else.
  std::vector<std::string> doubled;
  for (const SettingsField& f : SETTINGS_FIELDS) {
    if (f.help.find(".  ") != std::string_view::npos) doubled.push_back(std::string(f.key));
    // Three blanks in a row would mean that two pieces of a split literal were joined with too
    // many.
    EXPECT_EQ(f.help.find("   "), std::string_view::npos) << f.key;
  }
  EXPECT_EQ(doubled, (std::vector<std::string>{"hotkey_powerup", "gamepad_powerup"}));
  EXPECT_TRUE(SETTINGS_FIELDS[field_index("hotkey_powerup")].help.starts_with(
      "The one call the overlay cannot make for you.  HOLD it for 2 seconds"));
  EXPECT_TRUE(SETTINGS_FIELDS[field_index("gamepad_powerup")].help.ends_with(
      "which change who you are spectating.  HOLD it for 2 seconds to force the powerup timer to restart "
      "from "
      "now, even if the overlay thinks it is not up yet - that is how you re-sync when the clock has drifted "
      "from what you just saw happen."));
}

TEST(SettingsFields, DropDownChoicesByKind) {
  // An empty list stands for a kind that is typed into, so the same column also tells what
  // is_drop_down must answer.
  struct Case {
    const char* key;
    std::vector<std::string> choices;
  };
  static const Case cases[] = {
      {"channel", {"1", "2", "3", "4"}},
      {"anchor", {"weapon-right", "grenade-left", "shield-above"}},
      {"idle_mode", {"shrink", "hide", "full"}},
      {"speech", {"yes", "no"}},
      {"hill_timer", {"auto", "yes", "no"}},
      {"map", {"guardian", "pit", "construct", "narrows"}},
      {"style", {"hud", "strip"}},
      {"position", {"top-left", "top-centre", "top-right", "custom"}},
      {"background", {"dim", "solid", "none"}},
      {"name", {}},
      {"hotkey_map", {}},
      {"gamepad_map", {}},
      {"opacity", {}},
  };
  for (const Case& c : cases) {
    // The kind is taken from the table, so a row that was given the wrong kind fails here too.
    FieldKind kind = SETTINGS_FIELDS[field_index(c.key)].kind;
    EXPECT_EQ(field_choices(kind), c.choices) << c.key;
    EXPECT_EQ(is_drop_down(kind), !c.choices.empty()) << c.key;
  }
}

TEST(SettingsFields, StartTextsFromTheSettings) {
  // Covers the ways a value can go: "middle" is no position and a null anchor is no word, so both
  // show their default; the empty room is a real value and stays empty; keys left out, such as
  // hotkey_start, show their default.
  Settings cfg = parse_config(R"({"opacity": 0.5, "name": "Zo\u00eb \u5c0f\u660e", "position": "middle",
                                  "anchor": null, "room": ""})");
  struct Case {
    const char* key;
    const char* text;
  };
  // "1.0" guards the number format: the scale must not start as "1".
  static const Case cases[] = {
      {"scale", "1.0"}, {"opacity", "0.5"},         {"channel", "1"},
      {"map", "pit"},   {"position", "top-centre"}, {"anchor", "weapon-right"},
      {"room", ""},     {"hotkey_start", "F2"},     {"name", "Zo\u00eb \u5c0f\u660e"},
      {"sound", "yes"}, {"gamepad_start", ""},      {"dashboard_url", DEFAULT_DASHBOARD_URL.data()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_start_text(cfg, SETTINGS_FIELDS[field_index(c.key)]), c.text) << c.key;
  }
}

// Three tabs are joined with " and " throughout, without commas.
TEST(SettingsSave, CheckTabsMessage) {
  const std::size_t controls[] = {3};
  const std::size_t two[] = {1, 4};
  const std::size_t three[] = {0, 2, 3};
  EXPECT_EQ(check_tabs_message(controls), "Check the Controls tab.");
  EXPECT_EQ(check_tabs_message(two), "Check the Overlay and Advanced tabs.");
  EXPECT_EQ(check_tabs_message(three), "Check the Room and Detection and Controls tabs.");
}

// Each call is stored as a copy, so a test can count the calls and compare what each one received.
// `written` collects the merged settings, `saved` the cleaned ones.
struct SaveRig {
  Settings cfg = DEFAULT_SETTINGS();
  std::vector<Settings> written;
  std::vector<Settings> saved;
  bool write_ok = true;
  SaveOutcome save(const std::map<std::string, std::string>& texts) {
    return save_settings(
        cfg, texts,
        [this](const Settings& c) {
          written.push_back(c);
          return write_ok;
        },
        [this](const Settings& v) { saved.push_back(v); });
  }
};

TEST(SettingsSave, ErrorsOnTheControlsTabChangeNothing) {
  SaveRig r;
  auto texts = start_texts(r.cfg);
  texts["hotkey_hide"] = "F99";
  texts["gamepad_reset"] = "dpad_right";  // the powerup pad's button again
  // A valid change next to two bad ones: it must not get into the settings, since a save applies
  // all fields or none.
  texts["name"] = "Someone";
  const Settings before = r.cfg;
  SaveOutcome out = r.save(texts);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.help[field_index("hotkey_hide")], (ColouredText{"not a key we recognise", UI_AMBER}));
  EXPECT_EQ(out.help[field_index("gamepad_reset")], (ColouredText{"same as powerup", UI_AMBER}));
  EXPECT_EQ(out.help[field_index("name")], help_line(SETTINGS_FIELDS[field_index("name")]));
  // Beeps has no help text, so a field without an error gets an empty dim line, not a missing
  // entry.
  EXPECT_EQ(out.help[field_index("sound")], (ColouredText{"", UI_DIM}));
  EXPECT_EQ(out.message, (ColouredText{"Check the Controls tab.", UI_AMBER}));
  EXPECT_EQ(out.page, 3u);
  EXPECT_EQ(r.cfg, before);
  EXPECT_TRUE(r.written.empty());
  EXPECT_TRUE(r.saved.empty());

  // Fixed: both help texts come back, the file is written once and on_save gets the cleaned values.
  texts["hotkey_hide"] = "ctrl+f4";
  texts["gamepad_reset"] = "";
  // The same rig is used again, so this also shows that nothing is left over from the failed save.
  out = r.save(texts);
  EXPECT_TRUE(out.saved);
  for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
    EXPECT_EQ(out.help[i], help_line(SETTINGS_FIELDS[i])) << SETTINGS_FIELDS[i].key;
  }
  EXPECT_EQ(out.message, (ColouredText{"Saved.", UI_GREEN}));
  EXPECT_FALSE(out.page);
  ASSERT_EQ(r.written.size(), 1u);
  ASSERT_EQ(r.saved.size(), 1u);
  EXPECT_EQ(r.cfg.hotkey_hide, "ctrl+f4");
  EXPECT_EQ(r.cfg.name, "Someone");
  // The write function sees the settings after the merge, while on_save gets the cleaned values,
  // hence the two different comparisons.
  EXPECT_EQ(r.written[0], r.cfg);
  EXPECT_EQ(r.saved[0], out.cleaned);
  EXPECT_EQ(r.cfg.x, 40);  // keys outside the window survive the merge
}

TEST(SettingsSave, PageAndMessageByTabsInError) {
  struct Case {
    std::map<std::string, std::string> bad;
    const char* message;
    std::optional<std::size_t> page;
  };
  // In the first case scale is on tab 1 and the URL on tab 4, so page 1 opens. In the second, "F1"
  // is a proper key but already the default for the powerup, which makes it an error on tab 3,
  // ahead of opacity on tab 4.
  const Case cases[] = {
      {{{"scale", "big"}, {"dashboard_url", "ftp://x"}}, "Check the Overlay and Advanced tabs.", 1},
      {{{"opacity", "x"}, {"hotkey_start", "F1"}}, "Check the Controls and Advanced tabs.", 3},
      // The Room tab is no page of the notebook: the page stays where it is.
      {{{"channel", "two"}}, "Check the Room tab.", std::nullopt},
      {{{"channel", ""}, {"scale", ""}}, "Check the Room and Overlay tabs.", 1},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so an earlier one cannot affect the settings or the write count.
    SaveRig r;
    auto texts = start_texts(r.cfg);
    for (const auto& [k, v] : c.bad) texts[k] = v;
    SaveOutcome out = r.save(texts);
    EXPECT_FALSE(out.saved) << c.message;
    EXPECT_EQ(out.message.text, c.message);
    EXPECT_EQ(out.page, c.page) << c.message;
    EXPECT_TRUE(r.written.empty()) << c.message;
  }
}

TEST(SettingsSave, WhateverIsTypedOrPasted) {
  // Very long text, control characters, text outside ASCII and empty fields never break a save.
  const std::string huge(100000, 'k');
  // A tab, a control byte, a terminal escape sequence and a line break between ordinary letters.
  std::string controls = "a\tb\x01\x1b[2J\r\nc";
  struct Case {
    const char* what;
    std::map<std::string, std::string> texts;
  };
  std::map<std::string, std::string> empty;
  for (const SettingsField& f : SETTINGS_FIELDS) empty[std::string(f.key)] = "";
  std::map<std::string, std::string> long_all, control_all;
  for (const SettingsField& f : SETTINGS_FIELDS) {
    long_all[std::string(f.key)] = huge;
    control_all[std::string(f.key)] = controls;
  }
  // Whether each set saves is left open here; what must hold is that there is one help line per
  // field and that the write count agrees with the outcome.
  for (const auto& texts : {empty, long_all, control_all}) {
    SaveRig r;
    SaveOutcome out = r.save(texts);
    ASSERT_EQ(out.help.size(), SETTINGS_FIELDS.size());
    EXPECT_EQ(r.written.size(), out.saved ? 1u : 0u);
    const Json cleaned = settings_json(out.cleaned), merged = settings_json(r.cfg);
    for (const auto& e : cleaned.items()) EXPECT_TRUE(merged.contains(e.key()));
  }
  // Empty fields: numbers and the channel are errors, bindings and the rest fall back quietly.
  {
    SaveRig r;
    SaveOutcome out = r.save(empty);
    // channel brings in Room, scale Overlay and opacity Advanced. Controls is absent because an
    // empty binding means unbound, and an empty URL is accepted.
    EXPECT_EQ(out.message.text, "Check the Room and Overlay and Advanced tabs.");
  }
  // A 100 000-character name is cut to 24 characters; a name in any script round-trips.
  {
    SaveRig r;
    auto texts = start_texts(r.cfg);
    texts["name"] = huge;
    // ASSERT rather than EXPECT: after a failed save the name would still be the old one and the
    // next check would mislead.
    ASSERT_TRUE(r.save(texts).saved);
    EXPECT_EQ(r.cfg.name, std::string(24, 'k'));
    // Blanks at both ends go, the one between the words stays.
    texts["name"] = "  \u5c0f\u660e Zo\u00eb  ";
    ASSERT_TRUE(r.save(texts).saved);
    EXPECT_EQ(r.cfg.name, "\u5c0f\u660e Zo\u00eb");
    // Reading the formatted text back shows that the name also survives the file format, not just
    // the merge.
    Json back = Json::parse(format_config(r.cfg));
    EXPECT_EQ(back["name"], "\u5c0f\u660e Zo\u00eb");
  }
}

TEST(SettingsSave, AnUnwritableFolderStillAppliesTheSettings) {
  // The settings are merged and applied and the program runs, but the player is told the file was not
  // written rather than "Saved.", which would promise settings that are lost at the next start.
  Settings cfg = DEFAULT_SETTINGS();
  auto texts = start_texts(cfg);
  texts["room"] = "other";
  int applied = 0;
  // /dev/null is not a directory, so on Unix no file can be created below it, whatever rights the
  // test runs with.
  SaveOutcome out = save_settings(
      cfg, texts, [](const Settings& c) { return save_config(c, "/dev/null/overlay_config.json"); },
      [&](const Settings&) { ++applied; });
  // The two flags are separate: saved tells that the settings were applied, written that the file
  // holds them.
  EXPECT_TRUE(out.saved);
  EXPECT_FALSE(out.written);
  EXPECT_EQ(out.message, (ColouredText{std::string(UNWRITTEN_MESSAGE), UI_AMBER}));
  // The room went in as "other"; capitals show that the cleaned text was merged, not the typed
  // one.
  EXPECT_EQ(cfg.room, "OTHER");
  EXPECT_EQ(applied, 1);
}

TEST(SettingsRightsLine, AmberWarningOnlyWhileTheGameOutranksTheOverlay) {
  struct Case {
    bool outranked;
    ColouredText want;
  };
  // The comparison includes the colour, so the empty line must be amber too.
  const Case cases[] = {
      {true, {"GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO", UI_AMBER}},
      {false, {"", UI_AMBER}},
  };
  for (const Case& c : cases) EXPECT_EQ(rights_line(c.outranked), c.want) << c.outranked;
}

TEST(SettingsTitle, NamesTheWindowAndVersion) {
  EXPECT_EQ(settings_title("1.8.39", "Settings"), "Quorvel Timer Overlay 1.8.39 \u2014 Settings");
  // The version is free text: "dev" goes into the title just as a number does.
  EXPECT_EQ(settings_title("dev", "Options"), "Quorvel Timer Overlay dev \u2014 Options");
}

}  // namespace
}  // namespace quorvel
