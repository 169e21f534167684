#pragma once
// The match clock and, for every item of the current map, where it stands in its spawn cycle.
//
// Thread safety: every public operation locks the model's own mutex for its whole duration, so the GUI
// thread (commands, tick, views, screen sync) and the room workers (to_payload, apply_remote) never
// interleave. Readers that need several values consistent with one another take a snapshot().

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "timer/catalogue.h"

namespace quorvel {

// The model's clock; steady_seconds by default, so a wall-clock step (time sync, a user setting the
// clock) never moves a running countdown.
using ClockFn = std::function<double()>;

struct ItemState {
  ItemDef def;
  bool up = false;
  double remaining = 0;
  double span = 0;
  std::optional<double> deadline;
  bool warned = false;
  bool pending = false;
  std::optional<double> up_at;
  bool assumed = false;
  std::optional<long long> ann_up;
  std::optional<long long> ann_warn;
};

struct ItemView {
  bool up = false;
  double rem = 0;
  double span = 0;
  // Scheduled items only (0 for pickup-timed ones): the latest spawn at or before the time, -1 before the
  // first, and the next one.
  long long cycle = 0;
  long long next_cycle = 0;
};

enum class EventKind { warn, up };

// What tick reports. The item is identified by position and carries a copy of its definition, so an
// event stays valid even when a room worker rebuilds the items before the announcer reads it.
struct TimerEvent {
  EventKind kind;
  std::size_t index;
  ItemDef def;
  std::string_view kind_name() const { return kind == EventKind::warn ? "warn" : "up"; }
};

struct ModelSnapshot {
  std::string map_id;
  bool running = false;
  bool started = false;
  bool ended = false;
  double game_seconds = 0;
  double clock_left = 0;
  std::vector<ItemState> items;
  std::vector<ItemView> views;  // each item's view at game_seconds
};

class TimerModel {
 public:
  // The catalogue is the shipped one unless a test supplies its own; it must outlive the model.
  explicit TimerModel(std::string_view map_id = FALLBACK_MAP, ClockFn now = {},
                      const Catalogue* catalogue = nullptr);

  TimerModel(const TimerModel&) = delete;
  TimerModel& operator=(const TimerModel&) = delete;

  void select_map(std::string_view map_id);
  void build_items();

  double game_seconds() const;
  double clock_left() const;

  void start();
  void pause();
  void reset();
  void toggle();
  bool sync_to_clock(double remaining, double tolerance = 1.0);
  std::optional<std::string> cycle_map(int step = 1, bool force = false);

  static bool is_scheduled(const ItemDef& def) { return def.timing == "fixed"; }
  static ItemView auto_view(const ItemDef& def, double t);
  double item_remaining(std::size_t index) const;
  ItemView view(std::size_t index, std::optional<double> t = std::nullopt) const;

  bool take(std::size_t index, bool force = false);
  bool take_first_pickup(bool force = false);
  bool force_up(std::size_t index);

  std::vector<TimerEvent> tick();

  // The room-state snapshot: members "by", "map", "running", "ended", "elapsed", "items".
  Json to_payload(std::string_view client_id) const;
  // Adopts a state published by another client, aged by `age` seconds. Lenient: missing, null,
  // wrong-typed or out-of-range values count as not given or are clamped.
  void apply_remote(const Json& state, double age);

  std::string map_id() const;
  bool running() const;
  bool started() const;
  bool ended() const;
  std::vector<ItemState> items() const;
  ModelSnapshot snapshot() const;
  double now() const { return now_(); }

 private:
  double game_seconds_at(double now) const;
  double item_remaining_at(const ItemState& item, double now) const;
  ItemView view_at(const ItemState& item, double t, double now) const;
  void select_map_locked(std::string_view map_id);
  void build_items_locked();
  void start_locked(double now);
  void pause_locked(double now);
  bool take_locked(std::size_t index, bool force);

  mutable std::mutex mutex_;
  ClockFn now_;
  const Catalogue* catalogue_;
  std::string map_id_;
  bool running_ = false;
  bool started_ = false;
  bool ended_ = false;
  double elapsed_ = 0;
  double resumed_at_ = 0;
  std::vector<ItemState> items_;
};

}  // namespace quorvel
