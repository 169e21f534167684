#include "settings/config.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "settings/file_system.h"
#include "settings/retrying_writer.h"
#include "settings/validate.h"

namespace quorvel {

constinit const std::array<std::string_view, 2> RETIRED_HOSTS = {QUORVEL_RETIRED_HOST_1,
                                                                 QUORVEL_RETIRED_HOST_2};

namespace {

constexpr const char* CONFIG_FILE = "overlay_config.json";

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

// What a rule reads of a member of a hand-edited file: its text (a number as its JSON text); an array,
// an object or null counts as missing.
std::optional<std::string> member_text(const Json& value) {
  if (!value.is_primitive() || value.is_null()) return std::nullopt;
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::filesystem::path config_path() {
  return executable_dir() / CONFIG_FILE;
}

std::string format_config(const Settings& s) {
  const std::string lf = settings_json(s).dump(2, ' ', true, Json::error_handler_t::replace);
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string room_config(std::string_view room, const std::optional<std::string>& dashboard_url) {
  Json file = Json::object();
  if (dashboard_url) file["dashboard_url"] = *dashboard_url;
  file["room"] = CLEAN_ROOM(room);
  return file.dump(2);
}

bool save_config(const Settings& s, const std::filesystem::path& path) {
  return settings_writer().write(path, format_config(s));
}

bool save_config(const Settings& s) {
  return save_config(s, config_path());
}

Settings& migrate_config(Settings& s) {
  for (std::string_view host : RETIRED_HOSTS) {
    if (!host.empty() && s.dashboard_url.find(host) != std::string::npos) {
      s.dashboard_url = std::string(DEFAULT_DASHBOARD_URL);
      break;
    }
  }
  return s;
}

namespace {

// parse_config, telling whether a retired dashboard host was replaced (the file is then rewritten).
Settings settings_from(std::string_view text, bool& migrated) {
  Settings s = DEFAULT_SETTINGS();
  const Json file = Json::parse(text, nullptr, false);
  if (file.is_object()) {
    for (const auto& entry : file.items()) {
      const SettingsField* row = find_setting(entry.key());
      if (row == nullptr || row->value == nullptr) s.others[entry.key()] = entry.value();
      if (row == nullptr) continue;
      // A value of the wrong kind counts as the default (in the settings window an empty entry is empty).
      const std::optional<std::string> text_value = member_text(entry.value());
      row->take(s, *row, text_value ? text_value : std::string(row->default_text));
    }
  }
  const std::string before = s.dashboard_url;
  migrate_config(s);
  migrated = s.dashboard_url != before;
  return s;
}

}  // namespace

Settings parse_config(std::string_view text) {
  bool migrated = false;
  return settings_from(text, migrated);
}

Settings load_config(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) {
    const Settings& defaults = DEFAULT_SETTINGS();
    save_config(defaults, path);
    return defaults;
  }
  const std::optional<std::string> text = read_file(path);
  bool migrated = false;
  Settings s = settings_from(text.value_or(std::string()), migrated);
  if (migrated) save_config(s, path);
  return s;
}

Settings load_config() {
  return load_config(config_path());
}

}  // namespace quorvel
