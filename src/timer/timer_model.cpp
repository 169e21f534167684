/*
 * Keeps the match clock and the state of each item on the map. Game time is derived on demand from
 * a stored base and the moment the clock last resumed, so nothing has to run between calls.
 * Scheduled items are computed from the game time, while pickup items carry their own deadline and
 * change through take, force_up, tick and apply_remote. Public methods lock mutex_ once; helpers
 * ending in _locked or _at expect it to be held already. The owner calls tick repeatedly, and it
 * returns the events that became due.
 */
#include "timer/timer_model.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// An empty clock function falls back to steady_seconds. The catalogue is kept as a pointer, so one
// passed in must outlive the model. No lock is needed here because no other thread can hold the
// object yet.
TimerModel::TimerModel(std::string_view map_id, ClockFn now, const Catalogue* catalogue)
    : now_(now ? std::move(now) : ClockFn(steady_seconds)), catalogue_(catalogue ? catalogue : &MAPS()) {
  select_map_locked(map_id);
}

// ---- clock ---------------------------------------------------------------------------------------------

double TimerModel::game_seconds_at(double now) const {
  // With elapsed_ 40, resumed_at_ 100 and now 130 the result is 40 + 30 = 70. When stopped,
  // elapsed_ is the whole answer.
  return running_ ? elapsed_ + (now - resumed_at_) : elapsed_;
}

double TimerModel::item_remaining_at(const ItemState& item, double now) const {
  if (item.up) return 0;
  // While a deadline runs, item.remaining is out of date; pause_locked writes the current value
  // back.
  if (running_ && item.deadline) return std::max(0.0, *item.deadline - now);
  return item.remaining;
}

double TimerModel::game_seconds() const {
  std::lock_guard lock(mutex_);
  return game_seconds_at(now_());
}

double TimerModel::clock_left() const {
  std::lock_guard lock(mutex_);
  return std::max(0.0, MATCH_LENGTH - game_seconds_at(now_()));
}

double TimerModel::item_remaining(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < items_.size() ? item_remaining_at(items_[index], now_()) : 0;
}

// ---- map and items -------------------------------------------------------------------------------------

void TimerModel::select_map_locked(std::string_view map_id) {
  if (is_map_key(map_id, *catalogue_)) {
    map_id_ = std::string(map_id);
  } else if (is_map_key(FALLBACK_MAP, *catalogue_)) {
    map_id_ = std::string(FALLBACK_MAP);
  } else {
    // Needs a catalogue with at least one map.
    map_id_ = catalogue_->front().key;
  }
  running_ = started_ = ended_ = false;
  elapsed_ = resumed_at_ = 0;
  build_items_locked();
}

void TimerModel::build_items_locked() {
  items_.clear();
  // The result of find_map is used unchecked, so map_id_ must name a map of the catalogue before
  // this is called. Deadlines stay unset here, because an item may be built while the clock
  // stands.
  for (const ItemDef& def : find_map(map_id_, *catalogue_)->items) {
    ItemState item;
    item.def = def;
    item.up = def.first_spawn == 0;
    item.remaining = def.first_spawn;
    item.span = def.first_spawn != 0 ? def.first_spawn : def.interval;
    item.pending = def.first_spawn > 0;
    items_.push_back(std::move(item));
  }
}

void TimerModel::select_map(std::string_view map_id) {
  std::lock_guard lock(mutex_);
  select_map_locked(map_id);
}

void TimerModel::build_items() {
  std::lock_guard lock(mutex_);
  build_items_locked();
}

std::optional<std::string> TimerModel::cycle_map(int step, bool force) {
  std::lock_guard lock(mutex_);
  // Changing the map resets the clock and the items, so a match in progress is protected unless
  // force is set.
  if (started_ && !force) return std::nullopt;
  const auto n = static_cast<long long>(catalogue_->size());
  long long here = 0;
  for (long long i = 0; i < n; ++i) {
    if ((*catalogue_)[static_cast<std::size_t>(i)].key == map_id_) here = i;
  }
  // The remainder of a negative number is negative in C++, so n is added: from index 0 with step
  // -1 and four maps, -1 + 4 gives 3.
  long long next = ((here + step) % n + n) % n;
  select_map_locked((*catalogue_)[static_cast<std::size_t>(next)].key);
  return map_id_;
}

// ---- clock control -------------------------------------------------------------------------------------

void TimerModel::start_locked(double now) {
  if (running_) return;
  // Only the first start builds fresh items; a resume keeps the countdowns that pause_locked
  // froze.
  if (!started_) {
    started_ = true;
    elapsed_ = 0;
    build_items_locked();
  }
  running_ = true;
  resumed_at_ = now;
  for (ItemState& item : items_) {
    if (!item.up) item.deadline = now + item.remaining;
  }
}

void TimerModel::pause_locked(double now) {
  if (!running_) return;
  // Both the clock and the countdowns must be read before running_ is cleared, since afterwards
  // the helpers return the stored values.
  elapsed_ = game_seconds_at(now);
  for (ItemState& item : items_) {
    item.remaining = item_remaining_at(item, now);
    item.deadline.reset();
  }
  running_ = false;
}

void TimerModel::start() {
  std::lock_guard lock(mutex_);
  start_locked(now_());
}

void TimerModel::pause() {
  std::lock_guard lock(mutex_);
  pause_locked(now_());
}

void TimerModel::reset() {
  std::lock_guard lock(mutex_);
  running_ = started_ = ended_ = false;
  elapsed_ = 0;
  build_items_locked();
}

void TimerModel::toggle() {
  // One lock covers the test and the action, so two threads toggling cannot both act on the same
  // state.
  std::lock_guard lock(mutex_);
  const double now = now_();
  if (running_) {
    pause_locked(now);
  } else {
    start_locked(now);
  }
}

bool TimerModel::sync_to_clock(double remaining, double tolerance) {
  if (!std::isfinite(remaining) || !std::isfinite(tolerance)) return false;
  std::lock_guard lock(mutex_);
  const double now = now_();
  // The argument is the time left on the match clock: 600 s left means 300 s played.
  const double target = std::max(0.0, MATCH_LENGTH - remaining);
  const double game = game_seconds_at(now);
  // Small differences are ignored so that a slightly uneven reading does not make the clock jump.
  // A paused clock is always set, even within the tolerance.
  if (started_ && running_ && std::abs(game - target) <= tolerance) return false;
  // A jump back by more than 30 s, say from 500 to 10, drops the old item states; a smaller step
  // back only corrects the clock.
  if (started_ && target + NEW_MATCH_JUMP < game) build_items_locked();  // a new match
  if (!started_) {
    started_ = true;
    build_items_locked();
  }
  elapsed_ = target;
  resumed_at_ = now;
  running_ = true;
  // A pickup countdown that already runs keeps its deadline: it belongs to the pickup, not the clock.
  for (ItemState& item : items_) {
    if (!is_scheduled(item.def) && !item.up && !item.deadline) item.deadline = now + item.remaining;
  }
  return true;
}

// ---- views ---------------------------------------------------------------------------------------------

ItemView TimerModel::auto_view(const ItemDef& def, double t) {
  // With first spawn 15 and interval 120: t = 5 gives 10 s left before cycle 0, t = 137 is 2 s
  // into cycle 1 and counts as up, and t = 150 is 15 s into it, with 105 s left.
  const double f = def.first_spawn;
  const double i = def.interval;
  if (t < f) return ItemView{false, f - t, f, -1, 0};
  // The comparison also rejects NaN, so the integer conversion is always defined.
  const double cycles = (i > 0 && t - f >= 0) ? std::min(std::floor((t - f) / i), 1e15) : 0;
  const auto cycle = static_cast<long long>(cycles);
  const double since = t - (f + static_cast<double>(cycle) * i);
  // The item shows as up for the first 4 s of a cycle; the countdown after that still measures
  // from the spawn, not from the end of this window.
  if (since < UP_WINDOW) return ItemView{true, 0, i, cycle, cycle + 1};
  return ItemView{false, i - since, i, cycle, cycle + 1};
}

ItemView TimerModel::view_at(const ItemState& item, double t, double now) const {
  if (is_scheduled(item.def)) return auto_view(item.def, t);
  return ItemView{item.up, item_remaining_at(item, now), item.span, 0, 0};
}

ItemView TimerModel::view(std::size_t index, std::optional<double> t) const {
  std::lock_guard lock(mutex_);
  if (index >= items_.size()) return {};
  const double now = now_();
  // A caller can ask about another game time through t, but only scheduled items respond to it.
  return view_at(items_[index], t ? *t : game_seconds_at(now), now);
}

// ---- pickups -------------------------------------------------------------------------------------------

bool TimerModel::take_locked(std::size_t index, bool force) {
  if (index >= items_.size() || is_scheduled(items_[index].def)) return false;
  const double now = now_();
  if (!started_) start_locked(now);  // rebuilds the items: look at the fresh one
  // The reference is taken after the possible start, because rebuilding the vector would leave an
  // earlier one dangling.
  ItemState& item = items_[index];
  // An item that tick assumed taken can still be taken, which replaces the estimated countdown
  // with a full one.
  if (!force && !(item.up || item.assumed)) return false;
  item.up = item.assumed = item.warned = item.pending = false;
  item.remaining = item.span = item.def.interval;
  item.up_at.reset();
  // On a paused clock the full interval waits in remaining until start_locked turns it into a
  // deadline.
  item.deadline = running_ ? std::optional<double>(now + item.def.interval) : std::nullopt;
  return true;
}

bool TimerModel::take(std::size_t index, bool force) {
  std::lock_guard lock(mutex_);
  return take_locked(index, force);
}

bool TimerModel::take_first_pickup(bool force) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // The search stops at the first pickup even if that one refuses; later ones are not tried.
    if (!is_scheduled(items_[i].def)) return take_locked(i, force);
  }
  return false;
}

bool TimerModel::force_up(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index >= items_.size() || is_scheduled(items_[index].def)) return false;
  ItemState& item = items_[index];
  item.up = true;
  item.assumed = item.warned = item.pending = false;
  item.remaining = 0;
  item.deadline.reset();
  // Stamping the time now starts the ASSUME_TAKEN_AFTER wait. No event is sent, as tick reports
  // only the changes it makes itself.
  item.up_at = now_();
  return true;
}

// ---- tick ----------------------------------------------------------------------------------------------

std::vector<TimerEvent> TimerModel::tick() {
  std::lock_guard lock(mutex_);
  std::vector<TimerEvent> events;
  if (!running_) return events;
  const double now = now_();
  const double t = game_seconds_at(now);
  // The end is handled once: ended_ is set, the clock pauses and the items are skipped for this
  // tick.
  if (!ended_ && t >= MATCH_LENGTH) {
    ended_ = true;
    pause_locked(now);
    return events;
  }
  for (std::size_t index = 0; index < items_.size(); ++index) {
    ItemState& item = items_[index];
    if (is_scheduled(item.def)) {
      const ItemView v = auto_view(item.def, t);
      if (v.up) {
        const bool at_whistle = v.cycle == 0 && item.def.first_spawn == 0;
        // The up window spans many ticks, so the announced cycle number is kept to send one event
        // per spawn. An item that is there from the start is not announced in cycle 0.
        if (item.ann_up != v.cycle && !at_whistle) {
          item.ann_up = v.cycle;
          events.push_back({EventKind::up, index, item.def});
        }
        continue;
      }
      if (v.rem <= WARN_AT && item.ann_warn != v.next_cycle) {
        // A first spawn that comes within WARN_AT of the start is not warned about.
        const bool too_early = v.next_cycle == 0 && item.def.first_spawn <= WARN_AT;
        if (!too_early) {
          item.ann_warn = v.next_cycle;
          events.push_back({EventKind::warn, index, item.def});
        }
      }
      continue;
    }
    if (item.up) {
      // Items that are up when the match is built have no time yet, so their wait begins at the
      // first tick.
      if (!item.up_at) item.up_at = now;
      const double up_for = now - *item.up_at;
      if (up_for >= ASSUME_TAKEN_AFTER) {
        item.up = false;
        item.assumed = true;
        item.warned = item.pending = false;
        item.span = item.def.interval;
        // The item is taken to have been picked up the moment it appeared: after 30 s up, a 120 s
        // interval has 90 s left.
        item.remaining = std::max(0.0, item.def.interval - up_for);
        item.deadline = now + item.remaining;
      }
      continue;
    }
    const double rem = item_remaining_at(item, now);
    // If a late tick finds the countdown already at 0, the warning is skipped and only the up
    // event follows.
    if (rem > 0 && rem <= WARN_AT && !item.warned) {
      item.warned = true;
      events.push_back({EventKind::warn, index, item.def});
    }
    if (rem <= 0) {
      item.up = true;
      item.remaining = 0;
      item.deadline.reset();
      item.up_at = now;
      item.assumed = item.pending = false;
      events.push_back({EventKind::up, index, item.def});
    }
  }
  return events;
}

// ---- readers -------------------------------------------------------------------------------------------

std::string TimerModel::map_id() const {
  std::lock_guard lock(mutex_);
  return map_id_;
}

bool TimerModel::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool TimerModel::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool TimerModel::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::vector<ItemState> TimerModel::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

ModelSnapshot TimerModel::snapshot() const {
  std::lock_guard lock(mutex_);
  // One lock and one clock reading serve the whole snapshot, so the game time, the clock and the
  // views agree with each other.
  const double now = now_();
  ModelSnapshot snap;
  snap.map_id = map_id_;
  snap.running = running_;
  snap.started = started_;
  snap.ended = ended_;
  snap.game_seconds = game_seconds_at(now);
  snap.clock_left = std::max(0.0, MATCH_LENGTH - snap.game_seconds);
  snap.items = items_;
  snap.views.reserve(items_.size());
  for (const ItemState& item : items_) snap.views.push_back(view_at(item, snap.game_seconds, now));
  return snap;
}

}  // namespace quorvel
