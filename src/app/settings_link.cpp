#include "app/settings_link.h"

#include "input/gamepad_listener.h"
#include "settings/bindings.h"
#include "settings/validate.h"
#include "sync/sync_client.h"
#include "timer/catalogue.h"

namespace quorvel {

Json sync_info_record(const RoomLink& room, double now) {
  const RoomStatus s = room.status();
  return Json{{"room", s.room},
              {"channel", s.channel},
              {"peers", s.peers},
              {"roster", room.roster()},
              {"ok", room_live(s.enabled, s.last_ok, now)}};
}

void join_channel(Settings& cfg, const std::filesystem::path& config_file, RoomLink& room, int channel) {
  if (channel < 1 || channel > 4) return;
  room.join(channel);
  cfg.channel = channel;
  save_config(cfg, config_file);
  room.publish();
}

void open_or_raise_settings(AppState& state, const std::function<std::shared_ptr<SettingsWindow>()>& build) {
  if (state.settings) {
    bool exists = false;
    try {
      exists = state.settings->exists();
    } catch (...) {
      exists = false;  // a window that cannot be asked about is treated as gone
    }
    if (exists) {
      state.settings->raise();
      return;
    }
  }
  state.settings = build();
}

ListenerRef replace_listeners(const ListenerRef& old, const Settings& values, const PostCommand& post,
                              const FocusProbe& focus) {
  if (old.hotkeys) old.hotkeys->stop();
  if (old.pad) old.pad->stop();
  // The old keyboard listener must have given its keys back before the new one registers them.
  if (old.hotkeys) old.hotkeys->join(KEYBOARD_STOP_WAIT_SECS);
  if (old.pad) old.pad->join(PAD_STOP_WAIT_SECS);
  ListenerRef fresh;
  fresh.hotkeys = std::make_shared<HotkeyListener>(hotkey_bindings(values), post, focus);
  fresh.pad = std::make_shared<GamepadListener>(gamepad_bindings(values), post);
  fresh.hotkeys->start();
  fresh.hotkeys->wait_ready(KEYBOARD_READY_WAIT_SECS);
  fresh.pad->start();
  return fresh;
}

void apply_settings(SettingsTargets& t, const Settings& values) {
  if (t.set_audio) t.set_audio(values.sound, values.speech);
  if (t.strip_background) t.strip_background(std::string(word(values.background)), values.opacity);
  merge_fields(t.cfg, values);
  if (t.place_strip) t.place_strip(t.cfg);

  const RoomStatus before = t.room.status();
  const RoomStatus wanted = configured_room(values);
  const bool room_changed = wanted.room != before.room;
  const bool channel_changed = wanted.channel != before.channel;
  t.room.apply_settings(values.dashboard_url, wanted.room, values.name, wanted.channel);
  if (channel_changed && !room_changed && !t.model.started()) t.model.reset();

  const std::string& map = values.map;
  if (!t.model.started() && is_map_key(map) && map != t.model.map_id()) {
    t.model.select_map(map);
    t.state.map_confirmed = true;
  }

  if (t.replace_listeners) t.state.listener_ref = t.replace_listeners(t.state.listener_ref, values);
}

}  // namespace quorvel
