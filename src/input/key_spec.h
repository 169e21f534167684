#pragma once
// Keyboard bindings: the key-spec syntax ("F1", "CTRL+F1", "shift + alt + p") and the hold test.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvel {

// The modifier bits of a hotkey: Windows' published values of MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN,
// under names of our own because <windows.h> defines those as macros.
inline constexpr unsigned KEY_MOD_ALT = 1;
inline constexpr unsigned KEY_MOD_CONTROL = 2;
inline constexpr unsigned KEY_MOD_SHIFT = 4;
inline constexpr unsigned KEY_MOD_WIN = 8;

// How long a binding must stay down to count as a hold, in seconds.
inline constexpr double HOLD_SECS = 2.0;

struct KeyName {
  std::string_view name;
  unsigned code;
};

// The key-name table: F1..F12, A..Z, 0..9 and ten named keys. Nothing else is a key.
extern const std::array<KeyName, 58> VK;

struct Hotkey {
  unsigned modifiers = 0;
  unsigned vk = 0;
  bool operator==(const Hotkey&) const = default;
};

// The modifier bits and key of a spec; nothing when it is empty or names no key. Parts are joined by
// "+", in any case, blanks anywhere; the last non-modifier part decides the key.
std::optional<Hotkey> parse_hotkey(std::string_view spec);

// Whether a binding has now been held long enough to count as a hold.
bool should_fire_hold(bool down, std::optional<double> pressed_at, double now, bool already_sent,
                      double hold_secs = HOLD_SECS);

}  // namespace quorvel
