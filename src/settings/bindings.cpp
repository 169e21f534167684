#include "settings/bindings.h"

namespace quorvel {

namespace {

std::string setting(const Config& cfg, const char* key, const char* fallback) {
  return config_text(cfg, key, fallback);
}

}  // namespace

std::vector<Binding> hotkey_bindings(const Config& cfg) {
  return {{"powerup", setting(cfg, "hotkey_powerup", "F1")},  {"start", setting(cfg, "hotkey_start", "F2")},
          {"reset", setting(cfg, "hotkey_reset", "F3")},      {"hide", setting(cfg, "hotkey_hide", "F4")},
          {"map", setting(cfg, "hotkey_map", "F5")},          {"quit", setting(cfg, "hotkey_quit", "F8")},
          {"settings", setting(cfg, "hotkey_settings", "F7")}};
}

std::vector<Binding> gamepad_bindings(const Config& cfg) {
  return {{"powerup", setting(cfg, "gamepad_powerup", "")},
          {"start", setting(cfg, "gamepad_start", "")},
          {"reset", setting(cfg, "gamepad_reset", "")},
          {"map", setting(cfg, "gamepad_map", "")}};
}

}  // namespace quorvel
