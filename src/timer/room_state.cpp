// The room-state snapshot of the timer model: what a client publishes and what it adopts from others.

#include <algorithm>
#include <cmath>

#include "timer/timer_model.h"

namespace quorvel {
namespace {

// Durations taken from the room are kept within this many seconds; far beyond any match, small enough
// that cycle arithmetic stays exact.
constexpr double MAX_ADOPTED_SECONDS = 1e6;

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Absent, null, false, "" and 0 all mean "not given".
bool given(const Json* v) {
  if (v == nullptr || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_number()) return v->get<double>() != 0;
  return true;
}

bool truthy(const Json* v) {
  return given(v) && !((v->is_array() || v->is_object()) && v->empty());
}

// A given, finite number clamped to [0, MAX_ADOPTED_SECONDS]; anything else is the fallback.
double seconds(const Json* v, double fallback) {
  if (!given(v) || !v->is_number()) return fallback;
  const double x = v->get<double>();
  if (!std::isfinite(x)) return fallback;
  return std::clamp(x, 0.0, MAX_ADOPTED_SECONDS);
}

}  // namespace

Json TimerModel::to_payload(std::string_view client_id) const {
  std::lock_guard lock(mutex_);
  const double now = now_();
  const double t = game_seconds_at(now);
  Json items = Json::array();
  for (const ItemState& item : items_) {
    const ItemView v = view_at(item, t, now);
    Json entry = Json::object();
    entry["up"] = v.up;
    entry["rem"] = std::max(0.0, v.rem);
    entry["span"] = v.span != 0 ? v.span : static_cast<double>(item.def.interval);
    entry["upFor"] = (v.up && item.up_at) ? now - *item.up_at : 0.0;
    items.push_back(std::move(entry));
  }
  Json state = Json::object();
  state["by"] = std::string(client_id);
  state["map"] = map_id_;
  state["running"] = running_;
  state["ended"] = ended_;
  state["elapsed"] = t;
  state["items"] = std::move(items);
  return state;
}

void TimerModel::apply_remote(const Json& state, double age) {
  std::lock_guard lock(mutex_);
  const double now = now_();
  if (!std::isfinite(age) || age < 0) age = 0;
  age = std::min(age, MAX_ADOPTED_SECONDS);

  const Json* map = member(state, "map");
  if (given(map) && map->is_string()) {
    const auto& key = map->get_ref<const std::string&>();
    if (key != map_id_ && is_map_key(key, *catalogue_)) {
      map_id_ = key;
      build_items_locked();
    }
  }

  const bool running = truthy(member(state, "running"));
  const double drift = running ? age : 0;
  elapsed_ = std::min(seconds(member(state, "elapsed"), 0) + drift, MAX_ADOPTED_SECONDS);
  resumed_at_ = now;
  running_ = running;
  ended_ = truthy(member(state, "ended"));
  started_ = running_ || elapsed_ > 0;

  const Json* remote_items = member(state, "items");
  const std::size_t count = (given(remote_items) && remote_items->is_array()) ? remote_items->size() : 0;
  if (count != items_.size()) return;  // the clock is adopted; the items stay as they are

  for (std::size_t i = 0; i < items_.size(); ++i) {
    ItemState& item = items_[i];
    if (is_scheduled(item.def)) continue;  // follows from the adopted game time
    const Json& remote = (*remote_items)[i];
    const double prev = item_remaining_at(item, now);
    if (truthy(member(remote, "up"))) {
      item.up = true;
      item.remaining = 0;
      item.deadline.reset();
      item.pending = item.assumed = false;
      item.up_at = now - (seconds(member(remote, "upFor"), 0) + drift);
      continue;
    }
    const double rem = std::max(0.0, seconds(member(remote, "rem"), 0) - drift);
    if (rem > prev + 1) item.warned = false;  // the room restarted this countdown: it may warn again
    item.up = false;
    item.remaining = rem;
    const double span = seconds(member(remote, "span"), 0);
    item.span = span > 0 ? span : item.def.interval;
    item.deadline = running_ ? std::optional<double>(now + rem) : std::nullopt;
  }
}

}  // namespace quorvel
