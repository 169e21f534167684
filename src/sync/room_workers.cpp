#include "sync/room_workers.h"

#include <chrono>
#include <system_error>

namespace quorvel {

RoomWorkers::RoomWorkers(SyncClient& client, TimerModel& model) : client_(client), model_(model) {}

RoomWorkers::~RoomWorkers() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    workers.swap(workers_);
  }
  handed_.notify_all();
  // A job already handed over is still taken and run before its worker ends.
  for (Worker& w : workers) w.thread.join();
}

void RoomWorkers::launch(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // Finished workers are joined here, so the list stays as short as the threads alive.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  ++unfinished_;
  if (static_cast<int>(jobs_.size()) < waiting_) {
    jobs_.push_back(std::move(job));
    handed_.notify_one();
    return;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([this, job = std::move(job), done]() mutable {
      serve(std::move(job));
      done->store(true);
    });
    workers_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    // No thread available: skip this exchange; the next second brings another.
    --unfinished_;
    if (unfinished_ == 0) finished_.notify_all();
  }
}

void RoomWorkers::serve(std::function<void()> job) {
  const auto idle = std::chrono::duration<double>(WORKER_IDLE_SECS);
  for (;;) {
    try {
      job();
    } catch (...) {
      // A worker's failure is the room's failure: silent, the next poll tries again.
    }
    job = nullptr;
    std::unique_lock lock(mutex_);
    if (--unfinished_ == 0) finished_.notify_all();
    ++waiting_;
    handed_.wait_for(lock, idle, [&] { return !jobs_.empty() || closing_; });
    --waiting_;
    if (jobs_.empty()) return;
    job = std::move(jobs_.front());
    jobs_.pop_front();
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
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return unfinished_ == 0; });
}

}  // namespace quorvel
