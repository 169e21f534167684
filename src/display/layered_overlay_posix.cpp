// Stand-in half of layered_overlay.h: no layered window outside Windows, so the HUD style is never
// offered and construction fails for any caller that tries anyway.

#include <stdexcept>

#include "display/layered_overlay.h"

namespace quorvel {

struct LayeredOverlay::Impl {};

bool LayeredOverlay::available() {
  return false;
}

LayeredOverlay::LayeredOverlay(bool, bool) {
  throw std::runtime_error("layered overlay is Windows-only");
}

LayeredOverlay::~LayeredOverlay() = default;

void LayeredOverlay::update(const RgbaImage&, int, int) {}
void LayeredOverlay::raise_above() {}
void LayeredOverlay::show(bool) {}
int LayeredOverlay::pump(int) {
  return 0;
}
void LayeredOverlay::destroy() {}
void* LayeredOverlay::handle() const {
  return nullptr;
}

}  // namespace quorvel
