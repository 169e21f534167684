#include "app/room_link.h"

#include "timer/text.h"

namespace quorvel {

RoomStatus configured_room(const Config& cfg) {
  RoomStatus s;
  std::string base = config_text(cfg, "dashboard_url", "");
  while (!base.empty() && base.back() == '/') base.pop_back();
  s.room = config_text(cfg, "room", "");
  s.enabled = !base.empty() && !s.room.empty();
  s.channel = config_int(cfg, "channel", 1, 0, 4);
  if (s.channel == 0) s.channel = 1;
  return s;
}

std::unique_ptr<RoomLink> make_room_link(const Config& cfg, const std::string& /*client_id*/,
                                         TimerModel& /*model*/) {
  return std::make_unique<SoloRoomLink>(configured_room(cfg));
}

}  // namespace quorvel
