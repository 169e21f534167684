#include "sync/room_workers.h"

namespace quorvel {

RoomWorkers::RoomWorkers(SyncClient& client, TimerModel& model) : client_(client), model_(model) {}

RoomWorkers::~RoomWorkers() { wait(); }

template <class Fn>
void RoomWorkers::launch(Fn fn) {
  std::lock_guard lock(mutex_);
  // Finished workers are joined here, so the list stays as short as the requests in flight.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([fn = std::move(fn), done] {
      try {
        fn();
      } catch (...) {
        // A worker's failure is the room's failure: silent, the next poll tries again.
      }
      done->store(true);
    });
    workers_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    // No thread available: skip this exchange; the next second brings another.
  }
}

void RoomWorkers::poll_and_adopt() {
  if (auto remote = client_.poll()) client_.adopt(model_, *remote);
}

void RoomWorkers::start_poll() {
  if (!client_.enabled()) return;
  launch([this] { poll_and_adopt(); });
}

void RoomWorkers::start_publish() {
  launch([this] {
    const SyncInfo info = client_.info();
    if (info.enabled && !info.primed) poll_and_adopt();
    client_.publish(model_.to_payload(client_.client_id()));
  });
}

void RoomWorkers::wait() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.join();
}

}  // namespace quorvel
