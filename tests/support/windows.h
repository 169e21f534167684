#pragma once
// Layered windows without Windows, for the frames that draw the HUD: one that does nothing (tests
// override what they watch), and one that records what the frame asked of it.

#include <functional>
#include <vector>

#include "display/layered_overlay.h"

namespace quorvel::test_support {

// Takes every call and does nothing with it.
struct QuietWindow : LayeredWindow {
  void update(const RgbaImage&, int, int) override {}
  void raise_above() override {}
  void show(bool) override {}
  int pump(int) override { return 0; }
  void destroy() override {}
};

// Records every call: the size and place of each picture, each show, and the counts of the rest.
struct RecordingWindow final : LayeredWindow {
  struct Update {
    int w, h, x, y;
  };
  std::vector<Update> updates;
  std::vector<bool> shows;  // every show(visible) call in order
  int raises = 0;
  int pumps = 0;
  int destroyed = 0;
  bool visible = true;  // a new window is shown, empty
  std::function<void()> on_update;

  void update(const RgbaImage& image, int x, int y) override {
    if (on_update) on_update();
    updates.push_back({image.width, image.height, x, y});
  }
  void raise_above() override {
    ++raises;
    visible = true;
  }
  void show(bool v) override {
    shows.push_back(v);
    visible = v;
  }
  int pump(int) override {
    ++pumps;
    return 0;
  }
  void destroy() override { ++destroyed; }
};

}  // namespace quorvel::test_support
