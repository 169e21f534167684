#pragma once
// A bare window that shows one RGBA image with true per-pixel alpha at a screen position, stays above
// other top-most windows, never takes the focus and lets every click fall through to the game beneath.
// Windows only (layered_overlay_win32.cpp); elsewhere available() is false and construction fails
// (layered_overlay_posix.cpp). The HUD frame drives it through LayeredWindow, a seam tests fill with a
// recorder.

#include <memory>

#include "image/image.h"

namespace quorvel {

inline constexpr const char* LAYERED_CLASS = "QuorvelOverlayLayered";
inline constexpr int PUMP_LIMIT = 16;

// The layered window as the HUD frame sees it: LayeredOverlay on Windows, a recorder in tests.
class LayeredWindow {
 public:
  virtual ~LayeredWindow() = default;
  // Shows the image (straight alpha) with its top-left corner at screen (x, y); the window takes the
  // image's size. Fails (std::runtime_error) with the system's error text when the system refuses.
  virtual void update(const RgbaImage& image, int x, int y) = 0;
  // Back on top of the top-most windows, shown, without moving, sizing or activating it.
  virtual void raise_above() = 0;
  // Shows the window without activating it, or hides it.
  virtual void show(bool visible = true) = 0;
  // Dispatches up to `limit` messages waiting in the calling thread's queue; returns how many.
  virtual int pump(int limit = PUMP_LIMIT) = 0;
  // Destroys the window once; later calls do nothing.
  virtual void destroy() = 0;
};

class LayeredOverlay final : public LayeredWindow {
 public:
  // True where the window exists (Windows).
  static bool available();

  // Creates the window and shows it, empty, without activating it. Fails with "layered overlay is
  // Windows-only" elsewhere, or with the system's error when the class or the window cannot be made.
  explicit LayeredOverlay(bool topmost = true, bool click_through = true);
  // Destroys the window if destroy() has not.
  ~LayeredOverlay() override;
  LayeredOverlay(const LayeredOverlay&) = delete;
  LayeredOverlay& operator=(const LayeredOverlay&) = delete;

  void update(const RgbaImage& image, int x, int y) override;
  void raise_above() override;
  void show(bool visible = true) override;
  int pump(int limit = PUMP_LIMIT) override;
  void destroy() override;

  // The window handle (an HWND), null once destroyed.
  void* handle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel
