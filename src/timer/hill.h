#pragma once
// Where the King of the Hill hill goes next, and how much of its current stay is left.

#include <optional>
#include <string>
#include <utility>

#include "timer/catalogue.h"
#include "timer/timer_model.h"

namespace quorvel {

using HillView = std::pair<std::string, double>;  // next location label, fraction of the stay left (0, 1]

// is_koth: whether the King of the Hill gametype has been recognised (nullopt: not known yet).
// cfg: the settings mapping; "hill_timer" decides ("auto" shows the marker only for a recognised hill).
std::optional<HillView> hill_view(const ModelSnapshot& model, const Json& cfg, std::optional<bool> is_koth);
std::optional<HillView> hill_view(const TimerModel& model, const Json& cfg, std::optional<bool> is_koth);

}  // namespace quorvel
