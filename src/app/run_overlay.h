#pragma once
// The program's entry: starts everything in order, runs the event loop until shutdown, and returns the
// exit code (at once, after its message, for a second copy).

namespace quorvel {

int run_overlay();

}  // namespace quorvel
