#include "settings/bindings.h"

namespace quorvel {

std::vector<Binding> hotkey_bindings(const Settings& s) {
  return {{"powerup", s.hotkey_powerup},  {"start", s.hotkey_start}, {"reset", s.hotkey_reset},
          {"hide", s.hotkey_hide},        {"map", s.hotkey_map},     {"quit", s.hotkey_quit},
          {"settings", s.hotkey_settings}};
}

std::vector<Binding> gamepad_bindings(const Settings& s) {
  return {{"powerup", s.gamepad_powerup},
          {"start", s.gamepad_start},
          {"reset", s.gamepad_reset},
          {"map", s.gamepad_map}};
}

}  // namespace quorvel
