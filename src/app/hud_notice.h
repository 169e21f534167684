#pragma once
// What the HUD's notice line says. In the hud style the strip, and with it the status line, is hidden, so
// the HUD itself tells the player what stops the overlay's keys, what the clock learning is doing, and on
// the very first start which key opens the settings.

#include <optional>
#include <string>
#include <vector>

#include "app/status_line.h"
#include "display/hud/hud_compose.h"
#include "settings/config.h"

namespace quorvel {

// How long the first start's hint stays, in seconds from start-up.
inline constexpr double FIRST_START_HINT_SECS = 60.0;

// The notice texts the HUD gives the clock learning's notes.
inline constexpr std::string_view HUD_LEARNING = "LEARNING THE CLOCK";
inline constexpr std::string_view HUD_LEARNED = "LEARNED CLOCK DIGITS";

struct HudNoticeInputs {
  std::vector<StatusFault> faults;     // the status line's faults, in its order
  std::optional<StatusLine> learning;  // clock learning's note for the status line
  bool first_start = false;            // no settings file was found at start-up
  double since_start = 0;              // seconds since start-up
};

// The first of: a fault that keeps the player's keys from working (the answer to a refused map press
// first, then the status line's order), amber; clock learning's note in the HUD's words (amber when it
// could not learn); on the first start, for FIRST_START_HINT_SECS, the settings key ("F7: SETTINGS").
// Nothing when there is nothing to say. Texts are in capitals, like the rest of the HUD.
std::optional<HudNotice> hud_notice(const Settings& cfg, const HudNoticeInputs& in);

// Clock learning's status-line note as the HUD says it: progress "LEARNING THE CLOCK", success "LEARNED
// CLOCK DIGITS", failure "COULD NOT LEARN: reason" (amber); any other note as it is.
HudNotice hud_learning_notice(const StatusLine& note);

}  // namespace quorvel
