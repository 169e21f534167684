#include "app/room_link.h"

#include <algorithm>

#include "base/text.h"
#include "sync/room_workers.h"
#include "sync/sync_client.h"

namespace quorvel {

RoomStatus configured_room(const Settings& cfg) {
  RoomStatus s;
  s.room = cfg.room;
  s.enabled = !cfg.dashboard_url.empty() && !s.room.empty();
  s.channel = std::clamp(cfg.channel, 1, 4);
  return s;
}

namespace {

// The room sync client with its short-lived poll and publish workers. The workers are declared last, so
// they are waited for before the client goes; the model outlives the link (made after it at start-up).
class SyncRoomLink final : public RoomLink {
 public:
  SyncRoomLink(const Settings& cfg, const std::string& client_id, TimerModel& model, SyncOptions options)
      : client_(cfg.dashboard_url, cfg.room, client_id, cfg.name, configured_room(cfg).channel,
                std::move(options)),
        workers_(client_, model) {}
  RoomStatus status() const override {
    const SyncInfo info = client_.info();
    return {info.enabled, info.last_ok, info.room, info.channel, info.peers};
  }
  void start_poll() override { workers_.start_poll(); }
  void publish() override { workers_.start_publish(); }
  Json roster() const override { return client_.info().roster; }
  void apply_settings(const std::string& base, const std::string& room, const std::string& name,
                      int channel) override {
    client_.apply_settings(base, room, name, channel);
  }
  void join(int channel) override { client_.join_channel(channel); }
  bool stop(double secs) override { return workers_.stop(secs); }

 private:
  SyncClient client_;
  RoomWorkers workers_;
};

}  // namespace

std::unique_ptr<RoomLink> make_room_link(const Settings& cfg, const std::string& client_id, TimerModel& model,
                                         std::function<void(const std::string&)> report) {
  SyncOptions options;
  options.report = std::move(report);
  return std::make_unique<SyncRoomLink>(cfg, client_id, model, std::move(options));
}

}  // namespace quorvel
