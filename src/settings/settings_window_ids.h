#pragma once
// The settings windows' class names and control ids, fixed so another process (the end-to-end tests'
// probe) can find each control and read what it shows. Each label's and button's colour (0xRRGGBB) is
// kept in its GWLP_USERDATA.

namespace quorvel {

inline constexpr const wchar_t* SETTINGS_WINDOW_CLASS = L"QuorvelSettings";
inline constexpr const wchar_t* OPTIONS_WINDOW_CLASS = L"QuorvelOptions";

// Field i of SETTINGS_FIELDS: its entry or drop-down, its help line and its label.
inline constexpr int SETTINGS_ID_FIELD = 1000;
inline constexpr int SETTINGS_ID_HELP = 1100;
inline constexpr int SETTINGS_ID_LABEL = 1200;
// Tab t (1 to 4) of SETTINGS_TABS: its caption in the Options window.
inline constexpr int SETTINGS_ID_TAB = 1300;
inline constexpr int SETTINGS_ID_MESSAGE = 1400;
inline constexpr int SETTINGS_ID_OPTIONS_BUTTON = 1401;
inline constexpr int SETTINGS_ID_QUIT_BUTTON = 1402;
inline constexpr int SETTINGS_ID_MINIMISE_BUTTON = 1403;
inline constexpr int SETTINGS_ID_SAVE_BUTTON = 1404;
inline constexpr int SETTINGS_ID_HEADING = 1405;
inline constexpr int SETTINGS_ID_LEARN_BUTTON = 1408;
inline constexpr int SETTINGS_ID_WARNING = 1406;  // and 1407, its second line
inline constexpr int SETTINGS_ID_PANEL_HEADING = 1409;
// Channel ch (1 to 4) of the room panel: its button and its label.
inline constexpr int SETTINGS_ID_CHANNEL_BUTTON = 1410;
inline constexpr int SETTINGS_ID_CHANNEL_LABEL = 1420;
inline constexpr int SETTINGS_ID_FOOTER = 1430;
inline constexpr int SETTINGS_ID_LEARN_NOTE = 1431;
inline constexpr int SETTINGS_ID_FORGET_BUTTON = 1432;
inline constexpr int SETTINGS_ID_RIGHTS = 1433;

}  // namespace quorvel
