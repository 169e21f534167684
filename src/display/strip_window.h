#pragma once
// The strip's host window on Windows (strip_win32.cpp): a borderless, top-most panel that never takes
// the focus from the game, with one child label per text of the face (strip_label_win32.cpp), the
// face's fonts (strip_fonts_win32.cpp) and its right-click menu (strip_menu_win32.cpp). It is the
// frame's StripHost. Each label's control id is fixed (the STRIP_ID_ constants below) and its colour
// (0xRRGGBB) is kept in its user data, so another process can read back what the strip shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/strip.h"
#include "display/strip_host.h"

namespace quorvel {

inline constexpr int STRIP_ID_MAP = 101;
inline constexpr int STRIP_ID_CLOCK = 102;
inline constexpr int STRIP_ID_STATUS = 103;
// Column i: name 110 + 3i, value 111 + 3i, note 112 + 3i.
inline constexpr int STRIP_ID_COLUMN = 110;
inline constexpr const wchar_t* STRIP_CLASS = L"QuorvelStrip";

struct StripEvents {
  std::function<void(ScreenPoint pointer, ScreenPoint corner)> press;
  std::function<std::optional<ScreenPoint>(ScreenPoint pointer)> move;
  // True when the drag moved the window: its corner is then its custom place.
  std::function<bool(ScreenPoint corner)> release;
  std::function<void(ScreenPoint pointer)> menu;
  std::function<void()> double_click;
  std::function<void()> close;
};

class StripWindow : public StripHost {
 public:
  // Creates the hidden window at (x, y) with the face of the given scale; nothing on failure.
  static std::unique_ptr<StripWindow> create(const std::string& title, double scale, ScreenPoint at,
                                             StripEvents events);
  // The background setting: colour key or opacity, falling back to the opacity alone.
  virtual void apply_background(const std::string& mode, double opacity) = 0;
  // Sets the title-bar and task-switcher icon from .ico bytes; a broken file leaves the default icon.
  virtual bool set_icon(const std::string& ico_bytes) = 0;
  // Shows the menu at the pointer and runs the chosen entry.
  virtual void popup_menu(ScreenPoint at, const std::vector<MenuEntry>& items) = 0;
};

}  // namespace quorvel
