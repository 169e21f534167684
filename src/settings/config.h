#pragma once
// The settings file "overlay_config.json" beside the executable: reading it into Settings and writing
// Settings back.
//
// The file is one flat JSON object. The 31 keys of the settings table always come first, in the table's
// order; keys a user added by hand follow in the order they were read and survive every save.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quorvel {

// Deployment values, set at build time (constant-initialised: safe to read from other static objects).
extern const std::string_view DEFAULT_DASHBOARD_URL;
extern const std::array<std::string_view, 2> RETIRED_HOSTS;

std::filesystem::path config_path();

// The defaults overlaid with the file's members, brought into range and migrated. Creates the file when
// it is missing; a file that cannot be read or parsed leaves the defaults and is not touched.
Settings load_config(const std::filesystem::path& path);
Settings load_config();

// The settings a file holding `text` gives: the defaults overlaid with its members, brought into range by
// the table's rules (wrong types and nulls become the default) and migrated. Text that is not a JSON
// object gives the defaults. Reads and writes no file.
Settings parse_config(std::string_view text);

// Writes all the settings, replacing the file atomically; a file another program holds for a moment is
// written a little later (settings_writer). A write error is dropped (returns false).
bool save_config(const Settings& s, const std::filesystem::path& path);
bool save_config(const Settings& s);

// Points settings that still name a retired dashboard host at the current default address.
Settings& migrate_config(Settings& s);

// The settings file that comes with a download for a squad: the room (cleaned as the settings window
// cleans it) and, when given, the dashboard address; every other key takes its default when the overlay
// loads it. Two-space indent, LF line endings.
std::string room_config(std::string_view room, const std::optional<std::string>& dashboard_url);

// The exact bytes the file holds for s: two-space indent, CR LF, pure ASCII, no final line ending.
std::string format_config(const Settings& s);

}  // namespace quorvel
