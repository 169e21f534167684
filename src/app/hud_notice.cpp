#include "app/hud_notice.h"

#include <string_view>

#include "base/text.h"

namespace quorvel {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The faults the HUD repeats, first first. The others (the room, an update) are the strip's and the
// settings window's business: they do not change what the player's keys do in a fight.
constexpr StatusFault::Kind HUD_FAULTS[] = {StatusFault::Kind::map_armed, StatusFault::Kind::game_outranks,
                                            StatusFault::Kind::hotkey, StatusFault::Kind::pad_bind};

}  // namespace

HudNotice hud_learning_notice(const StatusLine& note) {
  // The session's notes: "LEARNING CLOCK DIGITS (N S): …" and "LEARNING CLOCK DIGITS: CHECKING" while it
  // works, "LEARNED CLOCK DIGITS: 0123456789" when it kept a set, "COULD NOT LEARN: reason" when not.
  if (starts_with(note.text, "LEARNING")) return {std::string(HUD_LEARNING), false};
  if (starts_with(note.text, "LEARNED")) return {std::string(HUD_LEARNED), false};
  if (starts_with(note.text, "COULD NOT LEARN")) return {to_upper_ascii(note.text), true};
  return {to_upper_ascii(note.text), note.fault};
}

std::optional<HudNotice> hud_notice(const Settings& cfg, const HudNoticeInputs& in) {
  for (StatusFault::Kind kind : HUD_FAULTS) {
    for (const StatusFault& f : in.faults) {
      if (f.kind == kind) return HudNotice{to_upper_ascii(f.text), true};
    }
  }
  if (in.learning && !in.learning->text.empty()) return hud_learning_notice(*in.learning);
  if (in.first_start && in.since_start >= 0 && in.since_start < FIRST_START_HINT_SECS)
    return HudNotice{to_upper_ascii(settings_key(cfg)) + ": SETTINGS", false};
  return std::nullopt;
}

}  // namespace quorvel
