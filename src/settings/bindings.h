#pragma once
// The listeners' bindings as the settings give them: which command each key or pad spec runs.

#include <vector>

#include "input/pad_spec.h"
#include "settings/settings.h"

namespace quorvel {

// The keyboard bindings of the settings, in listener order: powerup, start, reset, hide, map, quit,
// settings.
std::vector<Binding> hotkey_bindings(const Settings& s);

// The pad bindings of the settings, in listener order: powerup, start, reset, map.
std::vector<Binding> gamepad_bindings(const Settings& s);

}  // namespace quorvel
