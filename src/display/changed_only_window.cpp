#include "display/changed_only_window.h"

#include <stdexcept>
#include <utility>

namespace quorvel {

ChangedOnlyWindow::ChangedOnlyWindow(std::unique_ptr<LayeredWindow> inner) : inner_(std::move(inner)) {
  if (!inner_) throw std::invalid_argument("ChangedOnlyWindow: no window");
}

void ChangedOnlyWindow::update(const RgbaImage& image, int x, int y) {
  if (shown_ && x == last_x_ && y == last_y_ && image == last_) return;
  // A failed update may have left anything on screen: nothing is known to be shown until one succeeds.
  shown_ = false;
  inner_->update(image, x, y);
  last_ = image;
  last_x_ = x;
  last_y_ = y;
  shown_ = true;
}

void ChangedOnlyWindow::destroy() {
  shown_ = false;
  inner_->destroy();
}

}  // namespace quorvel
