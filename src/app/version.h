#pragma once
// The program's version, fixed at build time: the release version, or text starting with "dev" for a
// development build.

#include <string>
#include <string_view>

namespace quorvel {

extern const std::string_view OVERLAY_VERSION;

// "ov" followed by the wall-clock milliseconds modulo 100000000 as 8 digits: this overlay's id in the room.
std::string make_client_id(double wall_seconds);

}  // namespace quorvel
