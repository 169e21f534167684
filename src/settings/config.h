#pragma once
// The settings file "overlay_config.json" beside the executable, and the in-memory mapping it holds.
//
// Config is one flat JSON object. The 31 default keys always come first, in their fixed order; keys a
// user added by hand follow in the order they were read and survive every save. Every value of a default
// key has been brought into its accepted range by load_config, so readers can convert it directly.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"

namespace quorvel {

using Config = Json;

// Deployment values, set at build time (constant-initialised: safe to read from other static objects).
extern const std::string_view DEFAULT_DASHBOARD_URL;
extern const std::array<std::string_view, 2> RETIRED_HOSTS;
extern const std::array<std::string_view, 4> POSITIONS;
extern const std::array<std::string_view, 3> BACKGROUNDS;
extern const std::array<std::string_view, 3> ANCHOR_CHOICES;

const Config& DEFAULT_CONFIG();

std::filesystem::path config_path();

// The defaults overlaid with the file's members, brought into range and migrated. Creates the file when
// it is missing; a file that cannot be read or parsed leaves the defaults and is not touched.
Config load_config(const std::filesystem::path& path);
Config load_config();

// The mapping a settings file holding `text` gives: the defaults overlaid with its members, brought into
// range and migrated. Text that is not a JSON object gives the defaults. Reads and writes no file.
Config parse_config(std::string_view text);

// Writes the whole mapping, replacing the file atomically; a file another program holds for a moment is
// written a little later (settings_writer). A write error is dropped (returns false).
bool save_config(const Config& cfg, const std::filesystem::path& path);
bool save_config(const Config& cfg);

// Points a mapping that still names a retired dashboard host at the current default address.
Config& migrate_config(Config& cfg);

// The exact bytes the file holds for cfg: two-space indent, CR LF, pure ASCII, no final line ending.
std::string format_config(const Config& cfg);

// Brings every default key of a hand-edited mapping into range by the validation rules: wrong types and
// nulls become the default, numbers are clamped, texts cleaned. Other keys are left untouched.
void normalise_config(Config& cfg);

// Safe readers for any key, including ones outside the defaults ("scrim_alpha"): a value that is not a
// finite number in range gives the fallback or is clamped, never reaching an integer conversion raw.
int config_int(const Config& cfg, std::string_view key, int fallback, int lo, int hi);
double config_number(const Config& cfg, std::string_view key, double fallback, double lo, double hi);
std::string config_text(const Config& cfg, std::string_view key, std::string_view fallback);

}  // namespace quorvel
