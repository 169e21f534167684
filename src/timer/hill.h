#pragma once
// Where the King of the Hill hill goes next, and how much of its current stay is left.

#include <optional>
#include <string>
#include <utility>

#include "timer/catalogue.h"
#include "timer/timer_model.h"

namespace quorvel {

using HillView = std::pair<std::string, double>;  // next location label, fraction of the stay left (0, 1]

// When the hill marker shows: only once the King of the Hill gametype is recognised, always, or never.
enum class HillMode { automatic, always, never };

// is_koth: whether the King of the Hill gametype has been recognised (nullopt: not known yet).
std::optional<HillView> hill_view(const ModelSnapshot& model, HillMode mode, std::optional<bool> is_koth);
std::optional<HillView> hill_view(const TimerModel& model, HillMode mode, std::optional<bool> is_koth);

}  // namespace quorvel
