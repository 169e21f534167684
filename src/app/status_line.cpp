#include "app/status_line.h"

#include "settings/settings_form.h"

namespace quorvel {

namespace {

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// The pad binding of a command when it has one, else its key.
const std::string& binding(const std::string& pad, const std::string& key) {
  return pad.empty() ? key : pad;
}

}  // namespace

std::string map_hint(const Settings& cfg, bool started, bool armed) {
  std::string key = binding(cfg.gamepad_map, cfg.hotkey_map);
  if (armed) return "PRESS " + key + " AGAIN TO CHANGE MAP";
  return key + " map" + (started ? " (again to change)" : "");
}

std::string settings_key(const Settings& cfg) {
  return cfg.hotkey_settings;
}

std::vector<StatusFault> status_faults(const Settings& cfg, const StatusInputs& in) {
  using Kind = StatusFault::Kind;
  std::vector<StatusFault> faults;
  // First: while it lasts Windows hides the game's keys from the overlay, so the other faults matter less.
  if (in.game_outranks) faults.push_back({Kind::game_outranks, std::string(GAME_OUTRANKS_WARNING)});
  if (!in.pad_unparsed.empty())
    faults.push_back({Kind::pad_bind, "BAD PAD BIND: " + join(in.pad_unparsed, ", ")});
  if (!in.hotkey_failed.empty())
    faults.push_back({Kind::hotkey, "HOTKEY IN USE: " + join(in.hotkey_failed, ", ")});
  if (in.room_enabled && !in.room_live) faults.push_back({Kind::room, "room \u2026"});
  if (!in.room_enabled) faults.push_back({Kind::solo, "no room \u2014 solo"});
  if (in.update && !in.update->empty()) {
    faults.push_back({Kind::update, "v" + *in.update + " available (you have v" + in.version +
                                        ") \u2014 right-click to download"});
  }
  if (in.map_armed) faults.push_back({Kind::map_armed, map_hint(cfg, in.started, true)});
  if (!in.learning.empty() && in.learning_fault) faults.push_back({Kind::learning, in.learning});
  return faults;
}

StatusLine status_line(const Settings& cfg, const StatusInputs& in) {
  std::vector<std::string> faults;
  for (StatusFault& f : status_faults(cfg, in)) faults.push_back(std::move(f.text));

  std::vector<std::string> hints;
  if (!in.started) {
    hints.push_back(binding(cfg.gamepad_powerup, cfg.hotkey_powerup) + " powerup");
    hints.push_back(cfg.hotkey_start + " start");
    if (!in.map_armed) hints.push_back(map_hint(cfg, false, false));
    if (in.pad_bound) hints.push_back(in.pad_connected ? "pad ok" : "no pad");
    if (in.room_enabled && in.room_live) {
      hints.push_back(in.room + "\u00b7" + std::to_string(in.channel) + " \u00b7 " +
                      std::to_string(in.peers < 1 ? 1 : in.peers));
    }
    hints.push_back("right-click = menu");
  }

  StatusLine line;
  line.fault = !faults.empty();
  std::vector<std::string> all = faults;
  if (!in.notice.empty()) all.push_back(in.notice);
  if (!in.learning.empty() && !in.learning_fault) all.push_back(in.learning);
  all.insert(all.end(), hints.begin(), hints.end());
  line.text = join(all, "   ");
  return line;
}

}  // namespace quorvel
