#pragma once
// The strip's right-click menu on Windows: a popup menu drawn by its owner window in the strip's dark
// colours, since a themed system menu would be the one light thing over the game.

#include <windows.h>

#include <vector>

#include "display/strip.h"
#include "display/strip_window.h"
#include "platform/gdi.h"

namespace quorvel {

class StripMenu {
 public:
  explicit StripMenu(int dpi);
  // Shows `items` at `at` for `owner` and runs the chosen entry. `owner` must pass its WM_MEASUREITEM
  // and WM_DRAWITEM for menus here meanwhile.
  void popup(HWND owner, ScreenPoint at, const std::vector<MenuEntry>& items);
  // WM_MEASUREITEM and WM_DRAWITEM of the open menu; false for anything else.
  bool measure(MEASUREITEMSTRUCT& m) const;
  bool draw(const DRAWITEMSTRUCT& d) const;

 private:
  GdiObject<HFONT> font_;
  GdiObject<HBRUSH> background_;
  const std::vector<MenuEntry>* items_ = nullptr;
};

}  // namespace quorvel
