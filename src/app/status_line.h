#pragma once
// The strip's status line: faults (amber) then hints (dim), joined by three spaces; empty when there is
// nothing to say.

#include <optional>
#include <string>
#include <vector>

#include "settings/config.h"

namespace quorvel {

struct StatusInputs {
  std::vector<std::string> pad_unparsed;
  std::vector<std::string> hotkey_failed;
  bool room_enabled = false;
  bool room_live = false;
  std::string room;
  int channel = 1;
  int peers = 0;
  std::optional<std::string> update;  // the version check's finding; absent or empty when current
  std::string version;
  bool map_armed = false;
  // Clock learning's note (its progress, its outcome or the offer to learn), shown whether or not the match
  // has started: among the faults when `learning_fault`, else after the notice.
  std::string learning;
  bool learning_fault = false;
  bool started = false;
  bool pad_bound = false;  // at least one pad binding parsed
  bool pad_connected = false;
  // The game runs with higher rights than the overlay.
  bool game_outranks = false;
  std::string notice;  // a passing message, shown after the faults and before the hints
};

struct StatusLine {
  std::string text;
  bool fault = false;
  bool operator==(const StatusLine&) const = default;
};

// One fault of the status line, with what it is about, so that the HUD's notice line can pick its own.
struct StatusFault {
  enum class Kind { game_outranks, pad_bind, hotkey, room, solo, update, map_armed, learning };
  Kind kind;
  std::string text;
  bool operator==(const StatusFault&) const = default;
};

// The map command's hint: "PRESS {key} AGAIN TO CHANGE MAP" while armed, else "{key} map", followed by
// " (again to change)" once the match has started. The key is the pad's map binding, else the
// keyboard's.
std::string map_hint(const Settings& cfg, bool started, bool armed);

// The key that opens the settings window.
std::string settings_key(const Settings& cfg);

// The status line's faults, in its order.
std::vector<StatusFault> status_faults(const Settings& cfg, const StatusInputs& in);

StatusLine status_line(const Settings& cfg, const StatusInputs& in);

}  // namespace quorvel
