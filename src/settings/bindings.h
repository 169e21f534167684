#pragma once
// The listeners' bindings as the settings give them: which command each key or pad spec runs.

#include <vector>

#include "input/pad_spec.h"
#include "settings/config.h"

namespace quorvel {

// The keyboard bindings of the settings, in listener order: powerup, start, reset, hide, map, quit,
// settings (F1, F2, F3, F4, F5, F8, F7 when absent).
std::vector<Binding> hotkey_bindings(const Config& cfg);

// The pad bindings of the settings, in listener order: powerup, start, reset, map (empty when absent).
std::vector<Binding> gamepad_bindings(const Config& cfg);

}  // namespace quorvel
