#pragma once
// The program's settings as typed values, and the one table that says, key by key, how each is read from
// the settings file, brought into range, written back and shown in the settings window. Everything that
// names a key of the file lives here and in config.cpp; the rest of the program reads Settings' fields.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "timer/hill.h"

namespace quorvel {

// Drawing style; read at start-up only.
enum class Style { hud, strip };
// Where the strip window sits; `custom` is at Settings::x, y.
enum class Position { top_left, top_centre, top_right, custom };
enum class Background { dim, solid, none };
// What the HUD column does while the match clock is not running.
enum class IdleMode { shrink, hide, full };
// The spot of the game's HUD the column attaches to.
enum class AnchorChoice { weapon_right, grenade_left, shield_above };

// Every field's default is in SETTINGS_TABLE (DEFAULT_SETTINGS()); a value-initialised Settings is all
// zeros, empty texts and first choices.
struct Settings {
  std::string dashboard_url;  // empty: no room sync and no version check
  std::string room;           // empty: solo
  std::string name;
  int channel = 0;
  std::string map;  // a key of MAPS
  Position position{};
  Background background{};
  Style style{};
  IdleMode idle_mode{};
  AnchorChoice anchor{};
  bool sound = false;
  bool speech = false;
  bool auto_sync = false;
  bool auto_map = false;
  HillMode hill_timer{};
  bool auto_banner = false;
  std::string hotkey_powerup, hotkey_start, hotkey_reset, hotkey_hide, hotkey_map, hotkey_settings,
      hotkey_quit;                                                         // key specs; empty: unbound
  std::string gamepad_powerup, gamepad_start, gamepad_reset, gamepad_map;  // pad specs; empty: unbound
  double opacity = 0;
  double scale = 0;
  int x = 0;
  int y = 0;
  // Added by hand only: read from the file's member of that name, which stays among `others` and is
  // written back as it was read.
  int scrim_alpha = 0;
  // The file's members outside the table, in the order they were read; written back unchanged.
  Json others = Json::object();

  bool operator==(const Settings&) const = default;
};

// The tabs of the settings window, in order; `none` for the keys without a field.
enum class Tab { room, overlay, detection, controls, advanced, none };

// The widget a field of the settings window uses: an entry, or a drop-down of fixed choices.
enum class FieldKind { text, channel, anchor, idle, yesno, hill, map, style, position, background, key, pad };

// One row of the settings table: a key of the file with its default, its rule and, for the keys the
// settings window shows, its field.
struct SettingsField {
  std::string_view key;
  std::string_view label;  // empty for the keys without a field
  FieldKind kind;
  std::string_view help;  // empty: the help line stays empty
  // The default, as the text the rule turns into it.
  std::string_view default_text;
  // Brings a raw value into range (nullopt: the key is missing) and stores it; false when the value is
  // refused (it is then replaced by a fallback and the field shows `error`).
  bool (*take)(Settings& s, const SettingsField& row, const std::optional<std::string>& raw);
  // The value as the file holds it; null for a key written back only as it was read.
  Json (*value)(const Settings& s);
  // Copies the value from one Settings into another.
  void (*copy)(Settings& to, const Settings& from);
  std::string_view error;
  double lo = 0;  // the range of a number
  double hi = 0;
  Tab tab = Tab::none;
  int place = -1;  // the field's place in the settings window, tab after tab
};

struct SettingsTab {
  std::string_view name;
  std::span<const SettingsField> fields;
};

// Every key the program reads, in the order the file holds them: the 31 keys every file is written
// with, then "scrim_alpha", read only when a user added it.
extern const std::array<SettingsField, 32> SETTINGS_TABLE;

// The keys written to every file: the first 31 rows.
std::span<const SettingsField> written_keys();

// The 29 rows with a field, in the settings window's order.
extern const std::array<SettingsField, 29> SETTINGS_FIELDS;
// Room, Overlay, Detection, Controls, Advanced: slices of SETTINGS_FIELDS. The first tab sits in the
// settings window itself, the other four are the pages of the Options window's notebook.
extern const std::array<SettingsTab, 5> SETTINGS_TABS;

// The row of a key; nullptr for any other key.
const SettingsField* find_setting(std::string_view key);

// The fixed vocabularies, in the order the settings window offers them.
extern const std::array<std::string_view, 4> POSITIONS;
extern const std::array<std::string_view, 3> BACKGROUNDS;
extern const std::array<std::string_view, 3> ANCHOR_CHOICES;
extern const std::array<std::string_view, 2> STYLES;
extern const std::array<std::string_view, 3> IDLE_MODES;
extern const std::array<std::string_view, 3> HILL_MODES;

// The word the file and the settings window use for a choice.
std::string_view word(Position p);
std::string_view word(Background b);
std::string_view word(AnchorChoice a);
std::string_view word(Style s);
std::string_view word(IdleMode m);
std::string_view word(HillMode m);

// The settings of a new file: every row's default.
const Settings& DEFAULT_SETTINGS();

// The settings file's object for s: the written keys in table order, then s.others.
Json settings_json(const Settings& s);

}  // namespace quorvel
