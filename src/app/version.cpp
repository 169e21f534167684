#include "app/version.h"

#include <cmath>
#include <cstdio>

namespace quorvel {

constinit const std::string_view OVERLAY_VERSION = QUORVEL_OVERLAY_VERSION;

std::string make_client_id(double wall_seconds) {
  double ms = std::trunc(wall_seconds * 1000.0);
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  auto digits = static_cast<long long>(std::fmod(ms, 100000000.0));
  char buf[16];
  std::snprintf(buf, sizeof buf, "ov%08lld", digits);
  return buf;
}

}  // namespace quorvel
