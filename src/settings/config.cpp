#include "settings/config.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "settings/file_system.h"
#include "settings/retrying_writer.h"
#include "settings/validate.h"

namespace quorvel {

constinit const std::string_view DEFAULT_DASHBOARD_URL = QUORVEL_DASHBOARD_URL;
constinit const std::array<std::string_view, 2> RETIRED_HOSTS = {QUORVEL_RETIRED_HOST_1,
                                                                 QUORVEL_RETIRED_HOST_2};
const std::array<std::string_view, 4> POSITIONS = {"top-left", "top-centre", "top-right", "custom"};
const std::array<std::string_view, 3> BACKGROUNDS = {"dim", "solid", "none"};
const std::array<std::string_view, 3> ANCHOR_CHOICES = {"weapon-right", "grenade-left", "shield-above"};

namespace {

constexpr const char* CONFIG_FILE = "overlay_config.json";
// Window coordinates stay inside what Windows accepts for a window position.
constexpr int COORD_LIMIT = 32767;

const Json* find(const Config& cfg, std::string_view key) {
  if (!cfg.is_object()) return nullptr;
  auto it = cfg.find(std::string(key));
  return it == cfg.end() ? nullptr : &*it;
}

// A number, or text holding a decimal number, as a double; nothing otherwise.
std::optional<double> as_number(const Json* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return parse_decimal(v->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

const Config& DEFAULT_CONFIG() {
  static const Config defaults = [] {
    Config c = Json::object();
    c["dashboard_url"] = std::string(DEFAULT_DASHBOARD_URL);
    c["room"] = "SQUAD";
    c["name"] = "";
    c["channel"] = 1;
    c["map"] = "pit";
    c["position"] = "top-centre";
    c["background"] = "dim";
    c["style"] = "hud";
    c["idle_mode"] = "shrink";
    c["anchor"] = "weapon-right";
    c["sound"] = "yes";
    c["speech"] = "yes";
    c["auto_sync"] = "yes";
    c["auto_map"] = "yes";
    c["hill_timer"] = "auto";
    c["auto_banner"] = "yes";
    c["hotkey_powerup"] = "F1";
    c["hotkey_start"] = "F2";
    c["hotkey_reset"] = "F3";
    c["hotkey_hide"] = "F4";
    c["hotkey_map"] = "F5";
    c["hotkey_settings"] = "F7";
    c["hotkey_quit"] = "F8";
    c["gamepad_powerup"] = "DPAD_RIGHT";
    c["gamepad_start"] = "";
    c["gamepad_reset"] = "";
    c["gamepad_map"] = "";
    c["opacity"] = 0.85;
    c["scale"] = 1.0;
    c["x"] = 40;
    c["y"] = 40;
    return c;
  }();
  return defaults;
}

std::filesystem::path config_path() {
  return executable_dir() / CONFIG_FILE;
}

std::string format_config(const Config& cfg) {
  const std::string lf = cfg.dump(2, ' ', true, Json::error_handler_t::replace);
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool save_config(const Config& cfg, const std::filesystem::path& path) {
  return settings_writer().write(path, format_config(cfg));
}

bool save_config(const Config& cfg) {
  return save_config(cfg, config_path());
}

Config& migrate_config(Config& cfg) {
  const Json* url = find(cfg, "dashboard_url");
  if (url != nullptr && url->is_string()) {
    const auto& text = url->get_ref<const std::string&>();
    for (std::string_view host : RETIRED_HOSTS) {
      if (!host.empty() && text.find(host) != std::string::npos) {
        cfg["dashboard_url"] = std::string(DEFAULT_DASHBOARD_URL);
        break;
      }
    }
  }
  return cfg;
}

void normalise_config(Config& cfg) {
  const Config& defaults = DEFAULT_CONFIG();
  Json raw = Json::object();
  for (const auto& entry : defaults.items()) {
    const Json* value = find(cfg, entry.key());
    const bool usable = value != nullptr && value->is_primitive() && !value->is_null();
    raw[entry.key()] = usable ? *value : entry.value();
  }
  Config clean = validate_config(raw).values;
  for (const char* key : {"x", "y"}) {
    auto number = as_number(&raw[key]);
    clean[key] =
        (number && !std::isnan(*number))
            ? static_cast<int>(std::clamp(std::trunc(*number), double{-COORD_LIMIT}, double{COORD_LIMIT}))
            : defaults[key].get<int>();
  }
  for (const auto& entry : defaults.items()) cfg[entry.key()] = std::move(clean[entry.key()]);
}

namespace {

// parse_config, telling whether a retired dashboard host was replaced (the file is then rewritten).
Config config_from(std::string_view text, bool& migrated) {
  Config cfg = DEFAULT_CONFIG();
  Json file = Json::parse(text, nullptr, false);
  if (file.is_object()) {
    for (auto& entry : file.items()) cfg[entry.key()] = std::move(entry.value());
  }
  normalise_config(cfg);
  const Json before = cfg["dashboard_url"];
  migrate_config(cfg);
  migrated = cfg["dashboard_url"] != before;
  return cfg;
}

}  // namespace

Config parse_config(std::string_view text) {
  bool migrated = false;
  return config_from(text, migrated);
}

Config load_config(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) {
    Config cfg = DEFAULT_CONFIG();
    save_config(cfg, path);
    return cfg;
  }
  const std::optional<std::string> text = read_file(path);
  bool migrated = false;
  Config cfg = config_from(text.value_or(std::string()), migrated);
  if (migrated) save_config(cfg, path);
  return cfg;
}

Config load_config() {
  return load_config(config_path());
}

int config_int(const Config& cfg, std::string_view key, int fallback, int lo, int hi) {
  auto number = as_number(find(cfg, key));
  if (!number || std::isnan(*number)) return std::clamp(fallback, lo, hi);
  return static_cast<int>(std::clamp(std::trunc(*number), double(lo), double(hi)));
}

double config_number(const Config& cfg, std::string_view key, double fallback, double lo, double hi) {
  auto number = as_number(find(cfg, key));
  if (!number || std::isnan(*number)) return std::clamp(fallback, lo, hi);
  return std::clamp(*number, lo, hi);
}

std::string config_text(const Config& cfg, std::string_view key, std::string_view fallback) {
  const Json* v = find(cfg, key);
  if (v == nullptr || v->is_null()) return std::string(fallback);
  return v->is_string() ? v->get<std::string>() : v->dump();
}

}  // namespace quorvel
