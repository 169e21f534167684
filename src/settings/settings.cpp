/*
 * Turns the text of each settings key into a typed member of Settings and back, driven by one
 * table built at compile time. A row ties a key to a rule that reads and stores its value, and to
 * functions that give the value out as JSON and copy it between two Settings. The rows appear
 * twice: in file order, and in window order with the tabs as slices of it. Both orders, the row
 * counts and the enum numbers depend on each other, so a new key usually touches several of them.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/text.h"
#include "input/key_spec.h"
#include "input/pad_spec.h"
#include "settings/config.h"
#include "settings/validate.h"
#include "timer/catalogue.h"

namespace quorvel {

constinit const std::string_view DEFAULT_DASHBOARD_URL = QUORVEL_DASHBOARD_URL;

// The words stand in enumerator order because the enum's number is the index in both directions:
// word() looks up "custom" at 3 for Position::custom, and take_word casts the index it found back
// to the enum. Reordering one side alone would change what existing files mean.
const std::array<std::string_view, 4> POSITIONS = {"top-left", "top-centre", "top-right", "custom"};
const std::array<std::string_view, 3> BACKGROUNDS = {"dim", "solid", "none"};
const std::array<std::string_view, 3> ANCHOR_CHOICES = {"weapon-right", "grenade-left", "shield-above"};
const std::array<std::string_view, 2> STYLES = {"hud", "strip"};
const std::array<std::string_view, 3> IDLE_MODES = {"shrink", "hide", "full"};
const std::array<std::string_view, 3> HILL_MODES = {"auto", "yes", "no"};

// Each enum's values are in the order of its vocabulary.
std::string_view word(Position p) {
  return POSITIONS[static_cast<std::size_t>(p)];
}
std::string_view word(Background b) {
  return BACKGROUNDS[static_cast<std::size_t>(b)];
}
std::string_view word(AnchorChoice a) {
  return ANCHOR_CHOICES[static_cast<std::size_t>(a)];
}
std::string_view word(Style s) {
  return STYLES[static_cast<std::size_t>(s)];
}
std::string_view word(IdleMode m) {
  return IDLE_MODES[static_cast<std::size_t>(m)];
}
std::string_view word(HillMode m) {
  return HILL_MODES[static_cast<std::size_t>(m)];
}

namespace {

using Raw = std::optional<std::string>;

template <class E>
constexpr const auto& vocabulary() {
  // The arrays differ in size and so in type; `if constexpr` drops the branches that don't match,
  // which leaves one return to deduce from. An enum without a branch here does not compile.
  if constexpr (std::is_same_v<E, Position>) return POSITIONS;
  if constexpr (std::is_same_v<E, Background>) return BACKGROUNDS;
  if constexpr (std::is_same_v<E, AnchorChoice>) return ANCHOR_CHOICES;
  if constexpr (std::is_same_v<E, Style>) return STYLES;
  if constexpr (std::is_same_v<E, IdleMode>) return IDLE_MODES;
  if constexpr (std::is_same_v<E, HillMode>) return HILL_MODES;
}

// A refused or unknown value falls back to the row's default.
bool take_default(Settings& s, const SettingsField& row) {
  // The default text goes through the row's own rule, so it is parsed and stored like a user's.
  // That rule must accept it: a default that its rule refuses would call back here without end.
  // The false result lets a rule store the fallback and report the refusal in one return; rules
  // that stay silent ignore it.
  row.take(s, row, std::string(row.default_text));
  return false;
}

// Only a missing key yields the default. An empty text counts as present and goes on to the rule
// as it is.
std::string raw_or_default(const SettingsField& row, const Raw& raw) {
  return raw ? *raw : std::string(row.default_text);
}

bool take_url(Settings& s, const SettingsField&, const Raw& raw) {
  std::string url = trim(raw.value_or(""));
  while (!url.empty() && url.back() == '/') url.pop_back();
  s.dashboard_url = url;
  return url.empty() || url.starts_with("http://") || url.starts_with("https://");
}

// Missing and empty are treated alike, so the default room comes in only when its text is passed
// explicitly, as DEFAULT_SETTINGS() does.
bool take_room(Settings& s, const SettingsField&, const Raw& raw) {
  s.room = CLEAN_ROOM(raw.value_or(""));
  return true;
}

// The inner trim keeps leading blanks from using up the 24. A name of 23 letters, a blank and more
// text is cut after the blank, and the outer trim leaves the 23 letters.
bool take_name(Settings& s, const SettingsField&, const Raw& raw) {
  // Trimmed after the cut too: a blank at the cut would otherwise be taken off at the next save.
  s.name = trim(utf8_prefix(trim(raw.value_or("")), 24));
  return true;
}

// Text that is no finite number is refused and the default stored; a number out of range is
// accepted and moved to the nearest channel. With the range 1 to 4, "2.9" gives 2, "9" gives 4 and
// "0.5" is cut to 0 and raised to 1. The finite check keeps infinity from turning into channel 4
// and NaN from reaching the cast to int.
bool take_channel(Settings& s, const SettingsField& row, const Raw& raw) {
  const auto channel = parse_decimal(raw_or_default(row, raw));
  if (!channel || !std::isfinite(*channel)) return take_default(s, row);
  s.channel = static_cast<int>(std::clamp(std::trunc(*channel), row.lo, row.hi));
  return true;
}

// The key is checked in lower case before it is stored, so s.map ends up as a known key either
// way. The false from take_default is dropped, so an unknown map is no error.
bool take_map(Settings& s, const SettingsField& row, const Raw& raw) {
  const std::string key = to_lower_ascii(trim(raw_or_default(row, raw)));
  if (!is_map_key(key)) {
    take_default(s, row);  // silently, as every drop-down
  } else {
    s.map = key;
  }
  return true;
}

// A word of the choice's vocabulary: trimmed and lower-cased, except the anchor, whose words are compared
// as written. Any other word silently becomes the default.
template <auto M>
bool take_word(Settings& s, const SettingsField& row, const Raw& raw) {
  using E = std::remove_cvref_t<decltype(s.*M)>;
  std::string text = trim(raw_or_default(row, raw));
  if (!std::is_same_v<E, AnchorChoice>) text = to_lower_ascii(text);
  // The position in the vocabulary becomes the enum value: "top-right" is found at 2, which is
  // Position::top_right. An empty text matches no word and so ends as the default.
  const auto& words = vocabulary<E>();
  const auto it = std::find(words.begin(), words.end(), text);
  if (it == words.end()) {
    take_default(s, row);
  } else {
    s.*M = static_cast<E>(it - words.begin());
  }
  return true;
}

// Only a missing key takes the row's default. Any present text other than the four accepted words
// is false, so "off", "2" and an empty text all switch off a setting whose default is "yes".
template <auto M>
bool take_yes(Settings& s, const SettingsField& row, const Raw& raw) {
  const std::string text = to_lower_ascii(trim(raw_or_default(row, raw)));
  s.*M = text == "yes" || text == "true" || text == "1" || text == "on";
  return true;
}

// The parse result serves only as a check; the setting keeps the trimmed text in the user's own
// case. Missing or empty means unbound, not the default key, and a refused text is still stored.
template <auto M>
bool take_key(Settings& s, const SettingsField&, const Raw& raw) {
  s.*M = trim(raw.value_or(""));
  return (s.*M).empty() || parse_hotkey(s.*M).has_value();
}

// Upper-casing before storing makes "dpad_right" and "DPAD_RIGHT" the same setting. Otherwise it
// works as take_key does: empty is unbound, and a refused text is stored too.
template <auto M>
bool take_pad(Settings& s, const SettingsField&, const Raw& raw) {
  s.*M = to_upper_ascii(trim(raw.value_or("")));
  return (s.*M).empty() || parse_gamepad(s.*M).has_value();
}

// Only text that does not parse is refused. A number outside the row's range is pulled to its
// nearer end without an error: a scale of "9" becomes 2.5 and an opacity of "0" becomes 0.2.
template <auto M>
bool take_number(Settings& s, const SettingsField& row, const Raw& raw) {
  const auto value = parse_decimal(raw_or_default(row, raw));
  if (!value) return take_default(s, row);
  s.*M = std::clamp(*value, row.lo, row.hi);
  return true;
}

// A whole number (a fraction is cut off) kept in range; anything else is the default, never an error.
template <auto M>
bool take_whole(Settings& s, const SettingsField& row, const Raw& raw) {
  const auto value = parse_decimal(raw_or_default(row, raw));
  if (!value) {
    take_default(s, row);
  } else {
    // The clamp comes before the cast, because converting a double too large for an int is
    // undefined. "40.7" gives 40 and "99999" gives 32767 for a coordinate.
    s.*M = static_cast<int>(std::clamp(std::trunc(*value), row.lo, row.hi));
  }
  return true;
}

// The inverse of the take rules: a bool becomes the "yes" or "no" that take_yes reads, an enum the
// word that take_word looks up, and numbers and texts go out as they are. The branches must be `if
// constexpr`, since word() has no overload for the other types.
template <auto M>
Json value_of(const Settings& s) {
  const auto& v = s.*M;
  using T = std::remove_cvref_t<decltype(v)>;
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "yes" : "no";
  } else if constexpr (std::is_enum_v<T>) {
    return std::string(word(v));
  } else {
    return v;
  }
}

// Each member gets its own instantiation with the same signature, so rows of different types can
// share one function pointer type.
template <auto M>
void copy_of(Settings& to, const Settings& from) {
  to.*M = from.*M;
}

using Rule = bool (*)(Settings&, const SettingsField&, const Raw&);

// M picks the member for value and copy only. The rule is passed separately, so a row must name
// the same member in both places, as in row<&S::sound> with take_yes<&S::sound>; the compiler does
// not compare them.
template <auto M>
constexpr SettingsField row(std::string_view key, std::string_view default_text, Rule take, Tab tab,
                            int place, FieldKind kind, std::string_view label, std::string_view help,
                            std::string_view error = {}, double lo = 0, double hi = 0) {
  // Positional initialisation: the order here must follow the declaration of SettingsField.
  // Several neighbours share a type, so a swap could compile unnoticed.
  return {key, label, kind, help, default_text, take, &value_of<M>, &copy_of<M>, error, lo, hi, tab, place};
}

constexpr std::string_view NOT_A_KEY = "not a key we recognise";
constexpr std::string_view NOT_A_BUTTON = "not a controller button";

// Window coordinates stay inside what Windows accepts for a window position.
constexpr double COORD_LIMIT = 32767;

using S = Settings;
using K = FieldKind;

// Row order is the order of the file; the window's order comes from the place numbers, which run
// from 0 to 28 without a gap. Rows with place -1 have no field. The scrim_alpha row must stay last
// and outside the written keys, because its value function is null. Each default must be one that
// its own rule accepts.
constexpr std::array<SettingsField, 32> TABLE = {{
    row<&S::dashboard_url>("dashboard_url", QUORVEL_DASHBOARD_URL, take_url, Tab::advanced, 28, K::text,
                           "Dashboard URL", "Where the sync room lives. No reason to change this.",
                           "must start with http:// or https://"),
    row<&S::room>(
        "room", "SQUAD", take_room, Tab::room, 1, K::text, "Squad code",
        "Everyone sharing timers needs the same code. Leave it alone unless you want a private room."),
    row<&S::name>("name", "", take_name, Tab::room, 0, K::text, "Your name",
                  "Shows in the roster below so the squad can see who is where."),
    row<&S::channel>(
        "channel", "1", take_channel, Tab::room, 2, K::channel, "Channel",
        "Everyone on the same number shares one clock, so two teams can play different games at once.",
        "a whole number from 1 to 4", 1, 4),
    row<&S::map>("map", "pit", take_map, Tab::detection, 12, K::map, "Fallback map",
                 "Used only when map detection is off or has not seen a loading screen."),
    row<&S::position>("position", "top-centre", take_word<&S::position>, Tab::advanced, 25, K::position,
                      "Strip position", "Only applies to the old strip style. Ignored in hud."),
    row<&S::background>("background", "dim", take_word<&S::background>, Tab::advanced, 26, K::background,
                        "Strip background", "Only applies to the old strip style."),
    row<&S::style>("style", "hud", take_word<&S::style>, Tab::advanced, 24, K::style, "Style",
                   "hud follows Halo's HUD by itself. strip is the old draggable panel."),
    row<&S::idle_mode>("idle_mode", "shrink", take_word<&S::idle_mode>, Tab::overlay, 4, K::idle,
                       "Between matches",
                       "Out of a match the timers mean nothing; keep them out of the menus."),
    row<&S::anchor>("anchor", "weapon-right", take_word<&S::anchor>, Tab::overlay, 3, K::anchor,
                    "Position on HUD",
                    "Right of the weapon, left of the grenades, or across above the shields."),
    row<&S::sound>("sound", "yes", take_yes<&S::sound>, Tab::overlay, 5, K::yesno, "Beeps", ""),
    row<&S::speech>("speech", "yes", take_yes<&S::speech>, Tab::overlay, 6, K::yesno, "Spoken callouts",
                    "Says the item and how long until it lands."),
    row<&S::auto_sync>("auto_sync", "yes", take_yes<&S::auto_sync>, Tab::detection, 8, K::yesno,
                       "Read clock from screen",
                       "Syncs the match clock off the HUD, so you never press start."),
    row<&S::auto_map>("auto_map", "yes", take_yes<&S::auto_map>, Tab::detection, 9, K::yesno,
                      "Detect map from loading screen",
                      "Reads the map schematic as it loads, so you never press cycle map."),
    row<&S::hill_timer>(
        "hill_timer", "auto", take_word<&S::hill_timer>, Tab::detection, 11, K::hill,
        "King of the Hill timer",
        "auto reads HARDCORE KING off the HUD and shows the hill only on KOTH. yes forces it on, "
        "no off."),
    row<&S::auto_banner>("auto_banner", "yes", take_yes<&S::auto_banner>, Tab::detection, 10, K::yesno,
                         "Read Halo's own banners",
                         "Uses the 1 minute, 30 seconds and Game over callouts as extra sync."),
    row<&S::hotkey_powerup>(
        "hotkey_powerup", "F1", take_key<&S::hotkey_powerup>, Tab::controls, 13, K::key, "Powerup taken",
        "The one call the overlay cannot make for you.  HOLD it for 2 seconds to force the powerup timer to "
        "restart from now, even if the overlay thinks it is not up yet - that is how you re-sync when the "
        "clock has drifted from what you saw. Same gesture as holding the pad button.",
        NOT_A_KEY),
    row<&S::hotkey_start>("hotkey_start", "F2", take_key<&S::hotkey_start>, Tab::controls, 14, K::key,
                          "Start / pause", "", NOT_A_KEY),
    row<&S::hotkey_reset>("hotkey_reset", "F3", take_key<&S::hotkey_reset>, Tab::controls, 15, K::key,
                          "Reset", "", NOT_A_KEY),
    row<&S::hotkey_hide>("hotkey_hide", "F4", take_key<&S::hotkey_hide>, Tab::controls, 16, K::key,
                         "Hide / show", "", NOT_A_KEY),
    row<&S::hotkey_map>("hotkey_map", "F5", take_key<&S::hotkey_map>, Tab::controls, 17, K::key, "Cycle map",
                        "", NOT_A_KEY),
    row<&S::hotkey_settings>("hotkey_settings", "F7", take_key<&S::hotkey_settings>, Tab::controls, 18,
                             K::key, "Open settings",
                             "The overlay is click-through, so this is how you get back here.", NOT_A_KEY),
    row<&S::hotkey_quit>("hotkey_quit", "F8", take_key<&S::hotkey_quit>, Tab::controls, 19, K::key,
                         "Quit overlay", "", NOT_A_KEY),
    row<&S::gamepad_powerup>(
        "gamepad_powerup", "DPAD_RIGHT", take_pad<&S::gamepad_powerup>, Tab::controls, 20, K::pad,
        "Powerup taken (pad)",
        "DPAD_RIGHT by default: unbound in game and in the death cam. Avoid DPAD_UP and DPAD_DOWN, which "
        "change who you are spectating.  HOLD it for 2 seconds to force the powerup timer to restart from "
        "now, even if the overlay thinks it is not up yet - that is how you re-sync when the clock has "
        "drifted from what you just saw happen.",
        NOT_A_BUTTON),
    row<&S::gamepad_start>("gamepad_start", "", take_pad<&S::gamepad_start>, Tab::controls, 21, K::pad,
                           "Start / pause (pad)", "", NOT_A_BUTTON),
    row<&S::gamepad_reset>("gamepad_reset", "", take_pad<&S::gamepad_reset>, Tab::controls, 22, K::pad,
                           "Reset (pad)", "", NOT_A_BUTTON),
    row<&S::gamepad_map>("gamepad_map", "", take_pad<&S::gamepad_map>, Tab::controls, 23, K::pad,
                         "Cycle map (pad)", "", NOT_A_BUTTON),
    row<&S::opacity>("opacity", "0.85", take_number<&S::opacity>, Tab::advanced, 27, K::text,
                     "Strip opacity (0.2 - 1.0)", "Only applies to the old strip style.",
                     "a number between 0.2 and 1.0", 0.2, 1.0),
    row<&S::scale>("scale", "1.0", take_number<&S::scale>, Tab::overlay, 7, K::text, "Size (0.6 - 2.5)",
                   "Takes effect next launch.", "a number between 0.6 and 2.5", 0.6, 2.5),
    row<&S::x>("x", "40", take_whole<&S::x>, Tab::none, -1, K::text, "", "", "", -COORD_LIMIT, COORD_LIMIT),
    row<&S::y>("y", "40", take_whole<&S::y>, Tab::none, -1, K::text, "", "", "", -COORD_LIMIT, COORD_LIMIT),
    // The alpha of a black backdrop behind the HUD column; 0 draws none.
    {"scrim_alpha", "", K::text, "", "0", take_whole<&S::scrim_alpha>, nullptr, &copy_of<&S::scrim_alpha>, "",
     0, 255, Tab::none, -1},
}};

// Cuts the table just before scrim_alpha. A new written key goes above that row and raises this
// count and the table's size, and FIELDS as well if the window shows it.
constexpr std::size_t WRITTEN = 31;
constexpr std::size_t FIELDS = 29;

// Copies each row to the index given by its place, whatever its position in TABLE. Slots start
// with place -1, so one that no row fills can be recognised afterwards. A place of 29 or more
// would index outside the array, which stops the compile-time evaluation.
constexpr std::array<SettingsField, FIELDS> form_order() {
  std::array<SettingsField, FIELDS> fields{};
  for (const SettingsField& r : TABLE) {
    if (r.place >= 0) fields[static_cast<std::size_t>(r.place)] = r;
  }
  return fields;
}

constexpr std::array<SettingsField, FIELDS> FORM = form_order();

// Slot i must hold place i, which catches a gap. With 29 rows for 29 slots, a place used twice
// leaves another slot empty and is caught the same way. The second test keeps tabs in ascending
// order, which tab_start depends on.
constexpr bool form_is_whole() {
  for (std::size_t i = 0; i < FIELDS; ++i) {
    if (FORM[i].place != static_cast<int>(i)) return false;
    if (i > 0 && FORM[i].tab < FORM[i - 1].tab) return false;
  }
  return true;
}
static_assert(form_is_whole(), "every place of the window holds one field, tab after tab");

// Counts the fields on earlier tabs, which gives the first index of this one: 3 for overlay, 8 for
// detection. For Tab::none it runs to the end and gives 29.
constexpr std::size_t tab_start(Tab tab) {
  std::size_t i = 0;
  while (i < FIELDS && FORM[i].tab < tab) ++i;
  return i;
}

}  // namespace

// Constant initialisation means that static objects in other source files can read these arrays
// during their own start-up. Spans and row pointers handed out refer to them and stay valid for
// the whole run.
constinit const std::array<SettingsField, 32> SETTINGS_TABLE = TABLE;
constinit const std::array<SettingsField, 29> SETTINGS_FIELDS = FORM;

namespace {
// A tab ends where the next enum value starts, so overlay covers 3 up to 8, five fields. Advanced
// needs Tab::none right after it to get its end, 29; none itself cannot be passed.
constexpr SettingsTab tab(std::string_view name, Tab t) {
  const std::size_t from = tab_start(t);
  const std::size_t to = tab_start(static_cast<Tab>(static_cast<int>(t) + 1));
  return {name, std::span<const SettingsField>(SETTINGS_FIELDS).subspan(from, to - from)};
}
}  // namespace

// The index here equals the number of the Tab value. Code that works with tab indices, such as
// save_settings, relies on Room being 0.
constinit const std::array<SettingsTab, 5> SETTINGS_TABS = {{
    tab("Room", Tab::room),
    tab("Overlay", Tab::overlay),
    tab("Detection", Tab::detection),
    tab("Controls", Tab::controls),
    tab("Advanced", Tab::advanced),
}};

std::span<const SettingsField> written_keys() {
  return std::span<const SettingsField>(SETTINGS_TABLE).first(WRITTEN);
}

// Finds keys without a field too, such as "x" or "scrim_alpha", so a caller that goes on to use
// value must allow for the null one.
const SettingsField* find_setting(std::string_view key) {
  for (const SettingsField& r : SETTINGS_TABLE) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

const Settings& DEFAULT_SETTINGS() {
  static const Settings defaults = [] {
    Settings s;
    // The default text is passed explicitly, since several rules read a missing value as empty:
    // without it hotkey_start would be unbound instead of "F2".
    for (const SettingsField& r : SETTINGS_TABLE) r.take(s, r, std::string(r.default_text));
    return s;
  }();
  return defaults;
}

Json settings_json(const Settings& s) {
  Json out = Json::object();
  for (const SettingsField& r : written_keys()) out[std::string(r.key)] = r.value(s);
  // Added last, so a member of others that shares a name with a written key would replace that
  // key's value. This is also how scrim_alpha gets back into the file.
  for (const auto& entry : s.others.items()) out[entry.key()] = entry.value();
  return out;
}

}  // namespace quorvel
