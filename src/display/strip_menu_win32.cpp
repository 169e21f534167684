#include "display/strip_menu_win32.h"

#include "display/strip_fonts_win32.h"
#include "platform/foreground_loan.h"
#include "platform/utf16.h"

namespace quorvel {

namespace {

constexpr COLORREF UI_INK3 = RGB(0x14, 0x14, 0x20);
constexpr COLORREF UI_TEXT = RGB(0xd4, 0xd4, 0xe8);
constexpr COLORREF UI_LINE = RGB(0x1e, 0x1e, 0x2e);
constexpr int MENU_POINTS = 9;

void fill(HDC dc, const RECT& r, COLORREF colour) {
  GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
  FillRect(dc, &r, brush.get());
}

}  // namespace

StripMenu::StripMenu(int dpi)
    : font_(make_consolas(MENU_POINTS, false, dpi)), background_(CreateSolidBrush(UI_INK3)) {}

void StripMenu::popup(HWND owner, ScreenPoint at, const std::vector<MenuEntry>& items) {
  ScopedMenu menu(CreatePopupMenu());
  if (menu) {
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = background_.get();
    SetMenuInfo(menu.get(), &info);
    items_ = &items;
    // Each entry's item data is its index in `items`.
    for (std::size_t i = 0; i < items.size(); ++i) {
      UINT flags = items[i].label.empty() ? (MF_SEPARATOR | MF_OWNERDRAW) : MF_OWNERDRAW;
      AppendMenuW(menu.get(), flags, i + 1, reinterpret_cast<LPCWSTR>(i));
    }
    int chosen = 0;
    {
      // The foreground is given back as soon as the menu is gone; an entry that needs it (the settings
      // window) takes it again, which the menu's click allows.
      ForegroundLoan loan(owner);
      chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
      PostMessageW(owner, WM_NULL, 0, 0);
    }
    menu.reset();
    items_ = nullptr;
    if (chosen > 0 && static_cast<std::size_t>(chosen) <= items.size() && items[chosen - 1].run) {
      items[static_cast<std::size_t>(chosen) - 1].run();
    }
  }
  ReleaseCapture();
}

bool StripMenu::measure(MEASUREITEMSTRUCT& m) const {
  if (m.CtlType != ODT_MENU || !items_ || m.itemData >= items_->size()) return false;
  const MenuEntry& item = (*items_)[m.itemData];
  if (item.label.empty()) {
    m.itemWidth = 40;
    m.itemHeight = 7;
    return true;
  }
  ScreenDc screen;
  MemoryDc mem(screen.get());
  Selection sel(mem.get(), font_.get());
  std::wstring w = widen(item.label);
  SIZE size{};
  GetTextExtentPoint32W(mem.get(), w.c_str(), static_cast<int>(w.size()), &size);
  m.itemWidth = static_cast<UINT>(size.cx + 24);
  m.itemHeight = static_cast<UINT>(size.cy + 8);
  return true;
}

bool StripMenu::draw(const DRAWITEMSTRUCT& d) const {
  if (d.CtlType != ODT_MENU || !items_ || d.itemData >= items_->size()) return false;
  const MenuEntry& item = (*items_)[d.itemData];
  bool active = (d.itemState & ODS_SELECTED) != 0 && !item.label.empty();
  fill(d.hDC, d.rcItem, active ? UI_LINE : UI_INK3);
  if (item.label.empty()) {
    RECT line = d.rcItem;
    line.top = (line.top + line.bottom) / 2;
    line.bottom = line.top + 1;
    fill(d.hDC, line, UI_LINE);
    return true;
  }
  Selection sel(d.hDC, font_.get());
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, UI_TEXT);
  RECT text = d.rcItem;
  text.left += 12;
  std::wstring w = widen(item.label);
  DrawTextW(d.hDC, w.c_str(), static_cast<int>(w.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return true;
}

}  // namespace quorvel
