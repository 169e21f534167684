#pragma once
// What the settings window shows and decides, free of any window system: the fields by tab with their
// labels and help texts, the text each field starts with, the drop-down choices, the palette, and Save
// (validate, per-field help lines, the message line, the page to show, merge and write). The window
// itself (settings_window_win32.cpp) only shows these results and hands back the field texts.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace quorvel {

// Seats per channel, as far as the window is concerned.
inline constexpr int CHANNEL_CAP = 4;
// How long "Saved." stays on the message line.
inline constexpr double SAVED_MESSAGE_SECS = 2.5;

// The palette (0xRRGGBB), dark throughout.
inline constexpr std::uint32_t UI_BG = 0x08080f;
inline constexpr std::uint32_t UI_INK2 = 0x0f0f18;
inline constexpr std::uint32_t UI_INK3 = 0x141420;
inline constexpr std::uint32_t UI_LINE = 0x1e1e2e;
inline constexpr std::uint32_t UI_TEXT = 0xd4d4e8;
inline constexpr std::uint32_t UI_DIM = 0x444460;
inline constexpr std::uint32_t UI_PLASMA = 0xe8ff00;
inline constexpr std::uint32_t UI_SAVE_TEXT = 0x0b0b14;
inline constexpr std::uint32_t UI_ICE = 0x00e5ff;
inline constexpr std::uint32_t UI_AMBER = 0xf59e0b;
inline constexpr std::uint32_t UI_GREEN = 0x22c55e;

// The window's fixed texts.
inline constexpr std::string_view SETTINGS_HEADING = "QUORVEL TIMER OVERLAY";
inline constexpr std::string_view WARNING_FIRST = "Halo must be in BORDERLESS WINDOWED";
inline constexpr std::string_view WARNING_SECOND =
    "MCC:  Settings > Video > Window Mode > Borderless.\nNothing can draw over true fullscreen.";
inline constexpr std::string_view SAVED_MESSAGE = "Saved.";
// A save whose file could not be written still applies to the running overlay; saying "Saved." then
// would promise settings that are gone at the next start.
inline constexpr std::string_view UNWRITTEN_MESSAGE =
    "Applied, but overlay_config.json could not be written.";

// The button (and menu entry) that starts learning the game's clock digits.
inline constexpr std::string_view LEARN_CLOCK_BUTTON = "Learn clock digits";
// The button (and menu entry) that deletes the learned folder and goes back to the shipped files.
inline constexpr std::string_view FORGET_LEARNED_BUTTON = "Forget learned data";
// While the game runs with higher rights than the overlay, Windows hides the game's keys from the overlay:
// the status line leads with this, and the settings window shows it above its warning box.
inline constexpr std::string_view GAME_OUTRANKS_WARNING = "GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO";

// "Quorvel Timer Overlay {version} — Settings" (window "Settings") or "… — Options".
std::string settings_title(std::string_view version, std::string_view window);

// The tab a field sits on (an index into SETTINGS_TABS); nothing for a key that is not a field.
std::optional<std::size_t> tab_of(std::string_view key);

bool is_drop_down(FieldKind kind);
// The fixed choices of a drop-down, in order; empty for an entry.
std::vector<std::string> field_choices(FieldKind kind);

// The text a field starts with: its setting as the file holds it (a number as its JSON text, 1.0 as "1.0").
std::string field_start_text(const Settings& s, const SettingsField& field);

struct ColouredText {
  std::string text;
  std::uint32_t colour = UI_TEXT;
  bool operator==(const ColouredText&) const = default;
};

// A field's help line when it has no error: its help text in UI_DIM.
ColouredText help_line(const SettingsField& field);

// The settings window's line above its warning box: GAME_OUTRANKS_WARNING in amber while the game
// outranks the overlay, else empty.
ColouredText rights_line(bool game_outranks);

// "Check the Controls tab." / "Check the Overlay and Advanced tabs." for the tabs (indices into
// SETTINGS_TABS, in table order) holding a field in error.
std::string check_tabs_message(std::span<const std::size_t> tabs);

struct SaveOutcome {
  bool saved = false;
  Settings cleaned;                // what validate_config made of the texts
  std::vector<ColouredText> help;  // one per SETTINGS_FIELDS: the error in amber or the help text
  ColouredText message;            // the message line: "Check the …" in amber, "Saved." in green, or
                                   // UNWRITTEN_MESSAGE in amber
  bool written = false;            // the settings file was written; "Saved." is cleared after a while
  // The first notebook page (an index into SETTINGS_TABS, never the Room tab) holding a field in error.
  std::optional<std::size_t> page;
};

// Save: validates the field texts (validate_config). With errors nothing is written and nothing changes.
// Otherwise the cleaned fields are merged into s, written with `write` (whose failure is silent: the
// program runs on its in-memory settings) and handed to on_save.
SaveOutcome save_settings(Settings& s, const std::map<std::string, std::string>& texts,
                          const std::function<bool(const Settings&)>& write,
                          const std::function<void(const Settings&)>& on_save);

}  // namespace quorvel
