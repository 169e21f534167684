#pragma once
// The strip window as the frame sees it: what the frame decides each 200 ms goes through this, so the
// frame is tested with a recording double and the Win32 window (StripWindow) implements it directly.

#include <functional>
#include <string>

#include "display/strip.h"
#include "settings/config.h"

namespace quorvel {

// An entry of the strip's right-click menu, as the frame builds it and the window shows it.
struct MenuEntry {
  std::string label;  // empty: a separator
  std::function<void()> run;
};

class StripHost {
 public:
  virtual ~StripHost() = default;
  // Shows the face; only labels whose text or colour changed need touching.
  virtual void show_face(const StripFace& face) = 0;
  // The window's current width in pixels.
  virtual int width() = 0;
  // Places the window where the position settings put it.
  virtual void place(const Settings& cfg) = 0;
  virtual void set_shown(bool shown) = 0;
  // Destroys the window, which ends the event loop.
  virtual void destroy() = 0;
};

}  // namespace quorvel
