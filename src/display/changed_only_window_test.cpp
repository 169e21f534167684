/*
 * Drives a ChangedOnlyWindow wrapped around a recording window and compares the calls that get
 * through with those expected. The tests cover a frame repeated as the HUD makes it, single
 * changes of picture or place, and the resending needed after a failed update or a destroy.
 */
#include "display/changed_only_window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Every call that reaches the real window, in order.
struct Recorder final : LayeredWindow {
  // Points at the list in Rig, which must outlive this recorder.
  std::vector<std::string>* calls;
  bool fail_next_update = false;
  explicit Recorder(std::vector<std::string>* c) : calls(c) {}
  void update(const RgbaImage& image, int x, int y) override {
    // Logged before the throw below, so a failed update still shows up as a call that was passed
    // on.
    calls->push_back("update " + std::to_string(image.width) + "x" + std::to_string(image.height) + " at " +
                     std::to_string(x) + "," + std::to_string(y));
    if (fail_next_update) {
      // Clears itself, so just one update fails and the retry goes through.
      fail_next_update = false;
      throw std::runtime_error("UpdateLayeredWindow failed");
    }
  }
  void raise_above() override { calls->push_back("raise"); }
  void show(bool visible) override { calls->push_back(visible ? "show" : "hide"); }
  int pump(int limit) override {
    calls->push_back("pump");
    return limit;
  }
  void destroy() override { calls->push_back("destroy"); }
};

RgbaImage picture(int w, int h, std::uint8_t shade) {
  return RgbaImage(w, h, Rgba{shade, 20, 30, 128});
}

struct Rig {
  std::vector<std::string> calls;
  // The window below takes ownership; this plain pointer stays only so that a test can ask for a
  // failure. The member order matters: calls is built before the recorder that points at it and
  // destroyed after the window that owns the recorder.
  Recorder* recorder = new Recorder(&calls);
  ChangedOnlyWindow window{std::unique_ptr<LayeredWindow>(recorder)};
  // One HUD frame's calls to its window, as the frame makes them.
  void frame(const RgbaImage& image, int x, int y) {
    window.show(true);
    window.update(image, x, y);
    window.raise_above();
    window.pump(16);
  }
};

TEST(ChangedOnlyWindow, RepeatsNoUpdateButEveryShowRaiseAndPump) {
  Rig r;
  r.frame(picture(4, 3, 10), 100, 50);
  r.frame(picture(4, 3, 10), 100, 50);
  r.window.show(false);
  r.frame(picture(4, 3, 10), 100, 50);  // shown again after a hide: the window still holds the picture
  // Three frames give three shows, raises and pumps but a single update, as hiding does not make
  // the window forget its picture.
  const std::vector<std::string> want = {
      "show", "update 4x3 at 100,50", "raise", "pump", "show", "raise", "pump", "hide", "show", "raise",
      "pump"};
  EXPECT_EQ(r.calls, want);
}

TEST(ChangedOnlyWindow, AnyChangeOfPixelPlaceOrSizeGoesThrough) {
  const RgbaImage base = picture(4, 3, 10);
  RgbaImage one_byte = base;
  // Four bytes a pixel, so this is byte 31, the alpha of pixel 7, going from 128 to 129.
  one_byte.pixels[4 * 7 + 3] = 129;  // one alpha value
  RgbaImage one_colour = base;
  one_colour.pixels[0] = 11;
  struct Step {
    const char* what;
    RgbaImage image;
    int x, y;
    bool passes;
  };
  // The order matters: each step is compared with the last update that went through, not with the
  // first picture. That is why going back to the base passes again.
  const Step steps[] = {
      {"first", base, 100, 50, true},
      {"same", base, 100, 50, false},
      {"alpha of one pixel", one_byte, 100, 50, true},
      {"back to the base", base, 100, 50, true},
      {"colour of one pixel", one_colour, 100, 50, true},
      {"moved right", one_colour, 101, 50, true},
      {"moved down", one_colour, 101, 51, true},
      {"same again", one_colour, 101, 51, false},
      {"same bytes, other shape", RgbaImage{3, 4, Rgba{11, 20, 30, 128}}, 101, 51, true},
      {"empty", RgbaImage{}, 101, 51, true},
  };
  Rig r;
  for (const Step& s : steps) {
    const std::size_t before = r.calls.size();
    r.window.update(s.image, s.x, s.y);
    // The growth of the log tells whether this one step was passed on.
    EXPECT_EQ(r.calls.size() - before, s.passes ? 1u : 0u) << s.what;
  }
}

TEST(ChangedOnlyWindow, AfterAFailedUpdateOrADestroyTheSamePictureIsSentAgain) {
  Rig r;
  const RgbaImage image = picture(5, 2, 40);
  r.window.update(image, 0, 0);
  r.recorder->fail_next_update = true;
  EXPECT_THROW(r.window.update(picture(5, 2, 41), 0, 0), std::runtime_error);
  r.window.update(picture(5, 2, 41), 0, 0);  // retried: the failure may have left anything on screen
  r.window.update(image, 0, 0);
  r.window.destroy();
  r.window.update(image, 0, 0);
  // The log holds size and place but not shade, so the updates read alike; their number and the
  // place of the destroy are what is checked. The second is the one that threw and the third its
  // retry.
  const std::vector<std::string> want = {"update 5x2 at 0,0", "update 5x2 at 0,0", "update 5x2 at 0,0",
                                         "update 5x2 at 0,0", "destroy",           "update 5x2 at 0,0"};
  EXPECT_EQ(r.calls, want);
}

}  // namespace
}  // namespace quorvel
