#pragma once
// What the frame needs of the room sync: the fields the status line reads, a poll started once a second
// and a publish after every command that changes the model. Both start background work and return at
// once. The room sync client implements this; until it is plugged in, SoloRoomLink stands in.

#include <functional>
#include <memory>
#include <string>

#include "settings/config.h"
#include "timer/timer_model.h"

namespace quorvel {

struct RoomStatus {
  bool enabled = false;  // a room code and a dashboard address are both set
  double last_ok = 0;    // wall-clock time of the last successful exchange; 0 for never
  std::string room;
  int channel = 1;
  int peers = 0;
};

class RoomLink {
 public:
  virtual ~RoomLink() = default;
  virtual RoomStatus status() const = 0;
  // Starts one poll on a background worker.
  virtual void start_poll() = 0;
  // Starts one publish of the model on a background worker.
  virtual void publish() = 0;
  // Who is present, as the server last said (a copy of the whole list); empty for a link without a room.
  virtual Json roster() const { return Json::array(); }
  // Settings saved in the settings window: base address (trailing "/" removed), room, name and channel.
  // A change of room or channel starts the link over (revision, primed, last success, peers, roster).
  virtual void apply_settings(const std::string& base, const std::string& room, const std::string& name,
                              int channel) = 0;
  // A channel joined from the settings window (1 to 4), with the same start-over when it changes.
  virtual void join(int channel) = 0;
  // Quitting: cancels the exchanges in flight and waits up to `secs` for them to end. False when some
  // are still inside the network; the process may then end without destroying the link.
  virtual bool stop(double /*secs*/) { return true; }
};

// Reports the configured room but never reaches it: polls and publishes do nothing.
class SoloRoomLink final : public RoomLink {
 public:
  explicit SoloRoomLink(RoomStatus status) : status_(std::move(status)) {}
  RoomStatus status() const override { return status_; }
  void start_poll() override {}
  void publish() override {}
  void apply_settings(const std::string& base, const std::string& room, const std::string&,
                      int channel) override {
    status_.room = room;
    status_.enabled = !base.empty() && !room.empty();
    status_.channel = channel;
  }
  void join(int channel) override { status_.channel = channel; }

 private:
  RoomStatus status_;
};

// The room as configured: enabled when both a dashboard address and a room are set.
RoomStatus configured_room(const Settings& cfg);

// The room link of this build, made at start-up. `report` is told of every failed exchange, on the
// worker's thread (see SyncOptions::report).
std::unique_ptr<RoomLink> make_room_link(const Settings& cfg, const std::string& client_id, TimerModel& model,
                                         std::function<void(const std::string&)> report = {});

}  // namespace quorvel
