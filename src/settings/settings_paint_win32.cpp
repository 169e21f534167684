// The settings windows' painting on Windows, in the dark palette: the window backgrounds with the warning
// box and the entries' frames, the labels' and entries' colours (WM_CTLCOLOR*), the owner-drawn buttons
// and tab captions, and the drop-downs' faces and list items.
#include <windows.h>

#include "settings/settings_window_ids.h"
#include "settings/settings_window_win32.h"

namespace quorvel {

// handle() answers WM_ERASEBKGND with 1 and erases nothing, so the fill here is the window's only
// background and has to come before everything else drawn.
void SettingsUi::paint(SettingsPane& pane) {
  PaintDc paint(pane.hwnd());
  HDC dc = paint.get();
  RECT all{};
  GetClientRect(pane.hwnd(), &all);
  FillRect(dc, &all, bg_.get());
  // A Box holds a width and height while a RECT's right and bottom edges are exclusive: {10, 20,
  // 100, 1} covers columns 10 to 109 of row 20 alone.
  auto fill = [&](const Box& b, HBRUSH brush) {
    RECT r{b.x, b.y, b.x + b.w, b.y + b.h};
    FillRect(dc, &r, brush);
  };
  // The stock DC brush takes whatever colour was last set on the dc, so there is no brush to
  // create or delete for each colour.
  auto outline = [&](const Box& b, std::uint32_t colour) {
    SetDCBrushColor(dc, colour_ref(colour));
    RECT r{b.x, b.y, b.x + b.w, b.y + b.h};
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  };
  if (&pane == &main_) {
    fill(warning_box_, ink2_.get());
    outline(warning_box_, UI_LINE);
  } else {
    // A line one pixel high directly above the page: with page_box_.y at 40 it fills row 39.
    Box line{page_box_.x, page_box_.y - 1, page_box_.w, 1};
    fill(line, ink3_.get());
  }
  // command() invalidates the whole window on EN_SETFOCUS and EN_KILLFOCUS, which is what moves
  // the ice outline from one entry to the next.
  const HWND focus = GetFocus();
  for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
    const FieldControls& f = fields_[i];
    // fields_ serves both windows, so the parent picks out this one's entries; a hidden entry must
    // not leave its frame on the page.
    if (GetParent(f.widget.hwnd) != pane.hwnd() || !IsWindowVisible(f.widget.hwnd)) continue;
    if (is_drop_down(SETTINGS_FIELDS[i].kind)) continue;  // the drop-down paints its own face
    fill(f.frame, ink3_.get());
    outline(f.frame, focus == f.widget.hwnd ? UI_ICE : UI_LINE);
  }
}

// Windows fills the control's background with the returned brush, while SetBkColor colours the
// cells behind the text; the two must match or the text sits on a patch of another shade. The
// brushes stay this object's and must outlive the call.
LRESULT SettingsUi::control_colours(UINT msg, HDC dc, HWND control) {
  if (msg == WM_CTLCOLORSTATIC) {
    SetTextColor(dc, colour_ref(static_cast<std::uint32_t>(GetWindowLongPtrW(control, GWLP_USERDATA))));
    const bool in_box = control == warn1_.hwnd || control == warn2_.hwnd;
    SetBkColor(dc, colour_ref(in_box ? UI_INK2 : UI_BG));
    return reinterpret_cast<LRESULT>(in_box ? ink2_.get() : bg_.get());
  }
  // Editable entries and drop-down lists come here; Windows sends WM_CTLCOLORSTATIC for a disabled
  // or read-only entry, which takes the branch above.
  SetTextColor(dc, colour_ref(UI_TEXT));
  SetBkColor(dc, colour_ref(UI_INK3));
  return reinterpret_cast<LRESULT>(ink3_.get());
}

void SettingsUi::draw_button(const DRAWITEMSTRUCT& d, const SettingsPane& pane) {
  const auto colour = static_cast<std::uint32_t>(GetWindowLongPtrW(d.hwndItem, GWLP_USERDATA));
  const int id = static_cast<int>(d.CtlID);
  const bool save = id == SETTINGS_ID_SAVE_BUTTON;
  const bool tab = id > SETTINGS_ID_TAB && id <= SETTINGS_ID_TAB + 4;
  const bool pressed = (d.itemState & ODS_SELECTED) != 0;
  const bool disabled = (d.itemState & ODS_DISABLED) != 0;
  // Later tests override earlier ones: a pressed tab in UI_PLASMA goes from UI_INK2 to UI_INK3 to
  // UI_LINE, while Save keeps UI_PLASMA even when pressed.
  std::uint32_t face = UI_INK2;
  if (save) face = UI_PLASMA;
  // A tab caption's stored text colour also decides its face, so changing that colour changes
  // both.
  if (tab && colour == UI_PLASMA) face = UI_INK3;
  if (pressed && !save) face = UI_LINE;
  SetDCBrushColor(d.hDC, colour_ref(face));
  RECT r = d.rcItem;
  FillRect(d.hDC, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  if ((d.itemState & ODS_FOCUS) && !tab) {
    SetDCBrushColor(d.hDC, colour_ref(UI_ICE));
    FrameRect(d.hDC, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  Selection sel(d.hDC, pane.fonts.get(save ? SettingsFont::bold : SettingsFont::normal));
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, colour_ref(disabled ? UI_DIM : colour));
  const std::wstring text = window_text(d.hwndItem);
  DrawTextW(d.hDC, text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void SettingsUi::draw_combo_item(const DRAWITEMSTRUCT& d, const SettingsPane& pane) {
  // The closed face can be reported as selected too; excluding it keeps the highlight to rows of
  // the open list.
  const bool face = (d.itemState & ODS_COMBOBOXEDIT) != 0;
  const bool selected = (d.itemState & ODS_SELECTED) != 0 && !face;
  SetDCBrushColor(d.hDC, colour_ref(selected ? UI_LINE : UI_INK3));
  RECT r = d.rcItem;
  FillRect(d.hDC, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  // An item id of -1 means there is no item, as in an empty list: the background is filled and no
  // text is asked for.
  if (d.itemID == static_cast<UINT>(-1)) return;
  const auto len = SendMessageW(d.hwndItem, CB_GETLBTEXTLEN, d.itemID, 0);
  // CB_ERR is negative and would become a huge size in the cast below.
  if (len < 0) return;
  // CB_GETLBTEXT also writes a terminating null: a 5-character item needs 6, and the resize then
  // drops the null so that it isn't drawn.
  std::wstring text(static_cast<std::size_t>(len) + 1, L'\0');
  SendMessageW(d.hwndItem, CB_GETLBTEXT, d.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(len));
  Selection sel(d.hDC, pane.fonts.get(SettingsFont::normal));
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, colour_ref(UI_TEXT));
  r.left += pane.scaled(FIELD_PAD);
  DrawTextW(d.hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// The closed drop-down's whole face: fill, outline (ice while focused), text and arrow.
void SettingsUi::paint_combo(HWND combo) {
  // combo_proc passes only the window handle, so the parent tells whose scale and fonts apply.
  SettingsPane& pane = GetParent(combo) == main_.hwnd() ? main_ : options_;
  PaintDc paint(combo);
  HDC dc = paint.get();
  RECT r{};
  GetClientRect(combo, &r);
  SetDCBrushColor(dc, colour_ref(UI_INK3));
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetDCBrushColor(dc, colour_ref(GetFocus() == combo ? UI_ICE : UI_LINE));
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  const std::wstring text = window_text(combo);
  {
    Selection sel(dc, pane.fonts.get(SettingsFont::normal));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_ref(UI_TEXT));
    RECT t = r;
    t.left += pane.scaled(FIELD_PAD) + 1;
    // Room for the arrow: at a scale of 1 the text ends 18 pixels from the right edge and the
    // arrow spans 14 to 6, leaving a gap of 4. Longer text ends in an ellipsis.
    t.right -= pane.scaled(18);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  const int s = pane.scaled(4);
  const int cx = r.right - pane.scaled(10);
  const int cy = (r.top + r.bottom) / 2;
  // Points downwards: s = 4, cx = 100 and cy = 12 give (96, 10), (104, 10) and (100, 15).
  POINT arrow[3] = {{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2 + 1}};
  SetDCBrushColor(dc, colour_ref(UI_TEXT));
  SetDCPenColor(dc, colour_ref(UI_TEXT));
  // Polygon draws its edge with the selected pen and its inside with the selected brush, so both
  // are set to the text colour.
  Selection pen(dc, GetStockObject(DC_PEN));
  Selection brush(dc, GetStockObject(DC_BRUSH));
  Polygon(dc, arrow, 3);
}

}  // namespace quorvel
