#pragma once
// A LayeredWindow that hands an update on only when the image or its place differs from the last update
// that went through. A layered window keeps its last picture, hidden or shown, so repeating the same one
// changes nothing on screen, while each update costs the system a repaint (under Wine a round trip to the
// X server): most HUD frames compose the same column as the frame before. Showing, raising, pumping and
// destroying always pass on.

#include <memory>

#include "display/layered_overlay.h"

namespace quorvel {

class ChangedOnlyWindow final : public LayeredWindow {
 public:
  explicit ChangedOnlyWindow(std::unique_ptr<LayeredWindow> inner);

  void update(const RgbaImage& image, int x, int y) override;
  void raise_above() override { inner_->raise_above(); }
  void show(bool visible = true) override { inner_->show(visible); }
  int pump(int limit = PUMP_LIMIT) override { return inner_->pump(limit); }
  void destroy() override;

 private:
  std::unique_ptr<LayeredWindow> inner_;
  bool shown_ = false;  // last_ and its place are what the window shows
  RgbaImage last_;
  int last_x_ = 0, last_y_ = 0;
};

}  // namespace quorvel
