#pragma once
// The two clocks of the program, in seconds as doubles. Logic that reads time takes one of them as an
// injectable function, so tests drive it with a fake clock instead.

namespace quorvel {

// Seconds from a monotonic clock, for durations and countdowns: a wall-clock step (time sync, a user
// setting the clock) never moves it.
double steady_seconds();

// Seconds since the epoch, for times that are compared with other machines' (the sync room's stamps)
// or written down.
double wall_seconds();

}  // namespace quorvel
