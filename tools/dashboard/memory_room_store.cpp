/*
 * Keeps the rooms in a map in this process, with one mutex around each public operation; the
 * _locked helpers expect it to be held already. A poll or publish finds or creates the room,
 * places the client on a channel, then reads or writes that channel and returns a view of it.
 * Rooms and peers expire by the caller's now_ms, during later calls, so no timer thread is needed.
 */
#include "memory_room_store.h"

#include <algorithm>

namespace quorvel::dashboard {

// Sweeps before the lookup so that expired rooms free their places before the limit is checked.
// Null means the limit is reached; an existing room is still served then. The pointer is good only
// while the lock is held.
MemoryRoomStore::Room* MemoryRoomStore::room_locked(const std::string& code, long long now_ms) {
  sweep_locked(now_ms);
  auto it = rooms_.find(code);
  if (it == rooms_.end()) {
    if (rooms_.size() >= max_rooms_) return nullptr;
    it = rooms_.emplace(code, Room{}).first;
    // Starting from the clock rather than zero puts a recreated room's revisions past the old
    // ones, unless it was published to more than once a millisecond: created at 1000 with 3
    // publishes it reached 1003, and a later start is higher.
    for (Channel& channel : it->second.channels) channel.rev = now_ms;
  }
  it->second.used_ms = now_ms;
  return &it->second;
}

void MemoryRoomStore::sweep_locked(long long now_ms) {
  // At most one full pass a second, except when the clock has gone back, which would otherwise
  // hold off sweeping until it caught up.
  if (now_ms - last_sweep_ms_ < 1000 && now_ms >= last_sweep_ms_) return;
  last_sweep_ms_ = now_ms;
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    Room& room = it->second;
    std::erase_if(room.peers, [&](const Peer& p) { return now_ms - p.seen_ms >= PEER_TTL_MS; });
    if (now_ms - room.used_ms >= ROOM_TTL_MS) {
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
}

// Returns the channel the client gets, which may differ from the one wanted. seat.wanted must be
// from 1 to CHANNEL_COUNT, as it is used as an index unchecked. Peers are expired here again
// because the sweep may have been skipped.
int MemoryRoomStore::place_locked(Room& room, const Seat& seat, long long now_ms) {
  std::erase_if(room.peers, [&](const Peer& p) { return now_ms - p.seen_ms >= PEER_TTL_MS; });
  if (seat.by.empty()) return seat.wanted;
  std::array<int, CHANNEL_COUNT> seated{};
  Peer* self = nullptr;
  for (Peer& p : room.peers) {
    if (p.by == seat.by) {
      self = &p;
    } else {
      // The client itself is left out, so its own seat can't push it off its channel.
      ++seated[static_cast<std::size_t>(p.channel - 1)];
    }
  }
  int channel = seat.wanted;
  if (seated[static_cast<std::size_t>(channel - 1)] >= CHANNEL_SEATS) {
    // Ties go to the lowest number: with 5, 2 and 2 others seated, channel 2 is chosen. When all
    // are full the least crowded still takes the client.
    channel = static_cast<int>(std::min_element(seated.begin(), seated.end()) - seated.begin()) + 1;
  }
  if (self == nullptr) {
    if (room.peers.size() >= MAX_PEERS) return channel;  // served, but not listed
    room.peers.push_back({seat.by, seat.name, channel, now_ms});
  } else {
    self->name = seat.name;
    self->channel = channel;
    self->seen_ms = now_ms;
  }
  return channel;
}

RoomView MemoryRoomStore::view_locked(const Room& room, int channel, long long now_ms) const {
  RoomView view;
  view.channel = channel;
  view.rev = room.channels[static_cast<std::size_t>(channel - 1)].rev;
  view.peers = room.peers.size();
  for (const Peer& p : room.peers) view.roster.emplace_back(p.name.empty() ? p.by : p.name, p.channel);
  view.now_ms = now_ms;
  return view;
}

RoomStore::Outcome MemoryRoomStore::poll_seat(const Seat& seat, long long now_ms) {
  std::lock_guard lock(mutex_);
  Room* room = room_locked(seat.room, now_ms);
  if (room == nullptr) return {std::nullopt, Failure::FULL};
  const int channel = place_locked(*room, seat, now_ms);
  RoomView view = view_locked(*room, channel, now_ms);
  const Channel& stored = room->channels[static_cast<std::size_t>(channel - 1)];
  // Only a poll carries the stored state back; a publisher has just sent it.
  view.state = stored.state;
  view.by = stored.by;
  view.at_ms = stored.at_ms;
  return {std::move(view)};
}

RoomStore::Outcome MemoryRoomStore::publish_seat(const Seat& seat, const std::string& state,
                                                 long long now_ms) {
  std::lock_guard lock(mutex_);
  Room* room = room_locked(seat.room, now_ms);
  if (room == nullptr) return {std::nullopt, Failure::FULL};
  const int channel = place_locked(*room, seat, now_ms);
  Channel& stored = room->channels[static_cast<std::size_t>(channel - 1)];
  // Raised before the view is built, so the publisher gets back the revision of its own state.
  ++stored.rev;
  stored.state = state;
  stored.by = seat.by;
  stored.at_ms = now_ms;
  return {view_locked(*room, channel, now_ms)};
}

std::optional<std::size_t> MemoryRoomStore::room_count(long long now_ms) {
  std::lock_guard lock(mutex_);
  sweep_locked(now_ms);
  return rooms_.size();
}

std::optional<std::size_t> MemoryRoomStore::client_count(long long now_ms) {
  // Filters stale peers itself instead of relying on a sweep. A client listed in two rooms counts
  // twice.
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [code, room] : rooms_) {
    n += static_cast<std::size_t>(std::count_if(room.peers.begin(), room.peers.end(), [&](const Peer& p) {
      return now_ms - p.seen_ms < PEER_TTL_MS;
    }));
  }
  return n;
}

}  // namespace quorvel::dashboard
