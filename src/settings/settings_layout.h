#pragma once
// Where every control of the settings window and of its Options window sits, free of any window system:
// the texts each window shows and a way to measure them in its fonts go in, rectangles come out. The
// Win32 windows (settings_window_win32.cpp) only measure and move their controls to these boxes.
//
// Sizes named here are in 96-dpi pixels; every box is in the window's own device pixels at its DPI.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/box.h"

namespace quorvel {

inline constexpr int SETTINGS_MARGIN = 14;
// Widths at which texts wrap: help lines, the room panel's channel labels, the message line and the
// rights warning, the note beside the learned-data buttons (at most; it narrows to what is left).
inline constexpr int HELP_WRAP = 340;
inline constexpr int PANEL_WRAP = 280;
inline constexpr int MESSAGE_WRAP = 360;
inline constexpr int LEARN_WRAP = 220;
// An entry and most drop-downs are this many characters wide, the channel's drop-down CHANNEL_CHARS.
inline constexpr int ENTRY_CHARS = 26;
inline constexpr int CHANNEL_CHARS = 14;
// Space between a field's frame and its text.
inline constexpr int FIELD_PAD = 4;
// The room panel's channel buttons.
inline constexpr int CHANNEL_BUTTON_WIDTH = 110;

// The captions of the settings window's own buttons.
inline constexpr std::string_view OPTIONS_BUTTON = "Settings\u2026";
inline constexpr std::string_view QUIT_BUTTON = "Quit overlay";
inline constexpr std::string_view SAVE_BUTTON = "Save";
inline constexpr std::string_view MINIMISE_BUTTON = "Minimise";

// px (96-dpi pixels) at dpi, rounded as Windows' MulDiv rounds (half away from zero).
int scale_px(int px, int dpi);
// a × b / c rounded half away from zero, as MulDiv; -1 when c is 0.
int mul_div(int a, int b, int c);

// The windows' fonts: the heading, bold (the warning's first line, Save, the rights warning), normal
// (labels, fields, buttons, the room panel, the message line) and small (help lines, the warning's second
// line, the room panel's footer, the learned-data note).
enum class SettingsFont { heading, bold, normal, small };

// The size of a text in one of a window's fonts, in its device pixels: on one line, or wrapped at
// wrap_px when that is above 0.
using MeasureSettingsText = std::function<TextSize(SettingsFont, std::string_view, int wrap_px)>;

// One field as the windows show it.
struct FieldText {
  std::string_view label;
  std::string help;        // what its help line shows now (help text or error)
  bool drop_down = false;  // a drop-down, else an entry
  bool narrow = false;     // CHANNEL_CHARS wide instead of ENTRY_CHARS
  std::size_t page = 0;    // 0: the settings window; from 1: the Options window's pages
};

// The fields of SETTINGS_FIELDS in order, each on its tab's page and with its help text.
std::vector<FieldText> settings_field_texts();

struct FieldBoxes {
  Box label;
  // An entry's box lies inside its frame; a drop-down's is its frame with room below for the open list.
  Box widget;
  Box frame;  // one row: the entry's painted frame, the closed drop-down
  Box help;
};

// The width of the label column for these fields (all of them, or those of one page): the widest label
// and a gap.
int label_column(std::span<const FieldText> fields, const MeasureSettingsText& measure, int dpi,
                 std::optional<std::size_t> page = std::nullopt);

struct RoomPanelTexts {
  std::string heading;
  std::array<std::string, 4> labels;
};

// What the settings window shows that its layout follows. Optional parts are absent when the window
// was built without them.
struct SettingsWindowTexts {
  int dpi = 96;
  std::span<const FieldText> fields;  // every field; those of page 0 are laid out here
  // The Options window's label column in its own pixels and its DPI: both windows' labels line up.
  int options_label_column = 0;
  int options_dpi = 96;
  std::optional<std::string> rights;  // the rights warning, which takes room only while it says something
  std::optional<RoomPanelTexts> panel;
  bool learn = false;      // the "learn clock digits" button
  bool forget = false;     // the "forget learned data" button
  std::string learn_note;  // beside those buttons, when either is there
  std::string message;     // the message line
  bool quit = false;       // the "Quit overlay" button
  int width = 0;           // the client width today; 0 when first laid out
};

struct SettingsWindowLayout {
  int width = 0;  // the client area the content asks for
  int height = 0;
  Box heading;
  Box rights;
  Box warning;  // the painted box around the warning's two lines
  Box warning_first;
  Box warning_second;
  std::vector<FieldBoxes> fields;  // one per field; those of other pages are left empty
  // The height of a drop-down's list items.
  int list_item_h = 0;
  Box panel_heading;
  std::array<Box, 4> channel_buttons{};
  std::array<Box, 4> channel_labels{};
  Box footer;
  Box learn;
  Box forget;
  Box learn_note;
  Box message;
  Box options_button;
  Box quit;
  Box minimise;
  Box save;
};

// Top to bottom: heading, rights warning, warning box, the Room fields each over its help line, a spacer,
// the room panel, the learned-data buttons with their note, the message line, then the buttons: Settings…
// and Quit on the left, Minimise at the right edge and Save beside it.
SettingsWindowLayout layout_settings_window(const SettingsWindowTexts& texts,
                                            const MeasureSettingsText& measure);

struct OptionsWindowTexts {
  int dpi = 96;
  std::span<const FieldText> fields;        // every field; those of pages from 1 are laid out here
  std::span<const std::string_view> pages;  // the captions of pages 1, 2, …
};

struct OptionsWindowLayout {
  int width = 0;  // the client area the content asks for
  int height = 0;
  std::vector<Box> tabs;           // one caption per page, from page 1
  Box page;                        // the notebook's page, below the captions
  std::vector<FieldBoxes> fields;  // one per field; those of page 0 are left empty
  int list_item_h = 0;
};

// Tab captions in a row at the top, each page's fields below them from the same top.
OptionsWindowLayout layout_options_window(const OptionsWindowTexts& texts,
                                          const MeasureSettingsText& measure);

}  // namespace quorvel
