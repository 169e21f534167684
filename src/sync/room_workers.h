#pragma once
// The room's poll and publish workers: each runs once on a short-lived background thread, so no request
// ever waits on the GUI thread. Several can be in flight at once.
//
// The workers hold references to the client and the model: the RoomWorkers object must be destroyed
// before either, and its destructor waits for the workers still in flight (each is bounded by the
// request time-out).

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "sync/sync_client.h"
#include "timer/timer_model.h"

namespace quorvel {

class RoomWorkers {
 public:
  RoomWorkers(SyncClient& client, TimerModel& model);
  ~RoomWorkers();
  RoomWorkers(const RoomWorkers&) = delete;
  RoomWorkers& operator=(const RoomWorkers&) = delete;

  // Polls once and adopts what the poll returns. Does nothing when the client is disabled.
  void start_poll();
  // Publishes the model's state; first polls and adopts once when the client is enabled and not yet
  // primed, so a newly joined overlay takes in the room's running clock before overwriting it.
  void start_publish();
  // Waits until every worker started so far has finished (tests, shutdown).
  void wait();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  template <class Fn>
  void launch(Fn fn);
  void poll_and_adopt();

  SyncClient& client_;
  TimerModel& model_;
  std::mutex mutex_;
  std::list<Worker> workers_;
};

}  // namespace quorvel
