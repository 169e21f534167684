#include "input/pad_spec.h"

#include "base/text.h"

namespace quorvel {

const std::array<ButtonName, 14> XINPUT_BUTTONS = {{
    {"DPAD_UP", 0x0001},
    {"DPAD_DOWN", 0x0002},
    {"DPAD_LEFT", 0x0004},
    {"DPAD_RIGHT", 0x0008},
    {"START", 0x0010},
    {"BACK", 0x0020},
    {"LS", 0x0040},
    {"RS", 0x0080},
    {"LB", 0x0100},
    {"RB", 0x0200},
    {"A", 0x1000},
    {"B", 0x2000},
    {"X", 0x4000},
    {"Y", 0x8000},
}};

std::optional<std::uint16_t> parse_gamepad(std::string_view spec) {
  if (spec.empty()) return std::nullopt;
  std::string text;
  for (char c : to_upper_ascii(spec)) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    text += c == '-' ? '_' : c;
  }
  std::uint16_t mask = 0;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('+', begin);
    const std::string_view part = std::string_view(text).substr(begin, end - begin);
    bool found = false;
    for (const ButtonName& button : XINPUT_BUTTONS) {
      if (button.name == part) {
        mask = static_cast<std::uint16_t>(mask | button.bit);
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return mask;
}

GamepadBindings::GamepadBindings(const std::vector<Binding>& bindings, double hold_secs)
    : hold_secs_(hold_secs) {
  for (const auto& [name, spec] : bindings) {
    if (spec.empty()) continue;
    if (auto mask = parse_gamepad(spec)) {
      masks_.emplace_back(name, *mask);
    } else {
      unparsed_.push_back(name + " (" + spec + ")");
    }
  }
  states_.resize(masks_.size());
}

std::vector<std::string> GamepadBindings::poll_once(std::uint16_t buttons, double now) {
  std::vector<std::string> fired;
  for (std::size_t i = 0; i < masks_.size(); ++i) {
    const auto& [name, mask] = masks_[i];
    State& state = states_[i];
    const bool down = (buttons & mask) == mask;
    if (down && !state.held) {
      fired.push_back(name);
      state.down_at = now;
      state.hold_sent = false;
    } else if (down && !state.hold_sent && state.down_at && now - *state.down_at >= hold_secs_) {
      fired.push_back(name + "_hold");
      state.hold_sent = true;
    } else if (!down) {
      state.down_at.reset();
      state.hold_sent = false;
    }
    state.held = down;
  }
  return fired;
}

}  // namespace quorvel
