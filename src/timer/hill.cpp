/*
 * Works out the next hill location and the share of the current stay that is left from the game
 * time alone, so no state is kept between calls.
 */
#include "timer/hill.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

std::optional<HillView> hill_view(const ModelSnapshot& model, HillMode mode, std::optional<bool> is_koth) {
  if (mode == HillMode::never) return std::nullopt;
  if (mode == HillMode::automatic && is_koth != true) return std::nullopt;
  const HillRotation* rotation = hill_rotation(model.map_id);
  if (rotation == nullptr || rotation->sequence.empty() || !model.started) return std::nullopt;
  const double t = std::isfinite(model.game_seconds) ? std::max(0.0, model.game_seconds) : 0.0;
  const double span = rotation->interval;
  const double cycle = std::floor(t / span);
  // fmod stays below span, so rem cannot reach 0: at a changeover it is the full span.
  const double rem = span - std::fmod(t, span);
  const auto n = static_cast<double>(rotation->sequence.size());
  // The hill stands at cycle mod n, so the next stop is one further: with four stops, cycle 3
  // gives 4 mod 4 = 0.
  const auto next = static_cast<std::size_t>(std::fmod(cycle + 1, n));
  return HillView{rotation->sequence[next], rem / span};
}

std::optional<HillView> hill_view(const TimerModel& model, HillMode mode, std::optional<bool> is_koth) {
  return hill_view(model.snapshot(), mode, is_koth);
}

}  // namespace quorvel
