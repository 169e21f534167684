#pragma once
// Gamepad bindings: the pad-spec syntax ("DPAD_RIGHT", "lb + dpad-left") and the edge detector that
// turns polled button words into command names, including the two-second hold.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/key_spec.h"

namespace quorvel {

struct ButtonName {
  std::string_view name;
  std::uint16_t bit;
};

// The XInput button bits; the triggers and sticks are not buttons here.
extern const std::array<ButtonName, 14> XINPUT_BUTTONS;

// The OR of the named buttons; nothing when the spec is empty or any part is not a button name.
std::optional<std::uint16_t> parse_gamepad(std::string_view spec);

using Binding = std::pair<std::string, std::string>;  // command name, spec

// The bindings of a pad listener and their per-binding state. Built once; poll_once is driven by the
// listener thread (or by hand in tests) and is not safe to call from two threads at once.
class GamepadBindings {
 public:
  explicit GamepadBindings(const std::vector<Binding>& bindings, double hold_secs = HOLD_SECS);

  // One poll: the OR of the pressed buttons of every pad, and the time. Returns the names fired, in
  // binding order: the command when its combination goes down, and the command + "_hold" once when it
  // has stayed down for the hold time.
  std::vector<std::string> poll_once(std::uint16_t buttons, double now);

  // Command name and mask of every binding that parsed, in binding order.
  const std::vector<std::pair<std::string, std::uint16_t>>& masks() const { return masks_; }
  // "{name} ({spec})" for every non-empty binding that did not parse.
  const std::vector<std::string>& unparsed() const { return unparsed_; }

 private:
  struct State {
    bool held = false;
    std::optional<double> down_at;
    bool hold_sent = false;
  };
  double hold_secs_;
  std::vector<std::pair<std::string, std::uint16_t>> masks_;
  std::vector<std::string> unparsed_;
  std::vector<State> states_;
};

}  // namespace quorvel
