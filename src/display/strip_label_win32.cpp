// The strip's label class. It has a DC of its own (CS_OWNDC) that keeps its font selected: the clock and
// value labels repaint every second, and under Wine a shared DC handed back to its default font, or a
// STATIC control restoring the one it replaced, looks up the X resources again each time (re-reading
// ~/.Xdefaults when there is none), which cost more than the painting.
#include "display/strip_label_win32.h"

#include <array>
#include <optional>

#include "display/strip_win32_colour.h"
#include "platform/gdi.h"
#include "platform/utf16.h"

namespace quorvel {

namespace {

constexpr const wchar_t* LABEL_CLASS = L"QuorvelStripLabel";

// Draws on OV_BG the way a STATIC control draws (DrawTextW, word breaks, no prefix); transparent to the
// mouse, so clicks reach the strip for dragging and its menu.
LRESULT CALLBACK label_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_SETFONT:
      SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(wp));
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(hwnd, 0);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the background with the text
    case WM_PAINT: {
      PaintDc paint(hwnd);
      const HDC dc = paint.get();
      // A label given no font draws in the DC's own.
      std::optional<Selection> font;
      if (auto f = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(hwnd, 0))) font.emplace(dc, f);
      auto colour = static_cast<std::uint32_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      SetTextColor(dc, colorref(colour));
      SetBkColor(dc, colorref(OV_BG));
      SetDCBrushColor(dc, colorref(OV_BG));
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      std::array<wchar_t, 512> text{};
      int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
      auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
      UINT align = (style & SS_TYPEMASK) == SS_RIGHT    ? DT_RIGHT
                   : (style & SS_TYPEMASK) == SS_CENTER ? DT_CENTER
                                                        : DT_LEFT;
      DrawTextW(dc, text.data(), n, &r, align | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

bool register_strip_label_class(HINSTANCE inst) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(inst, LABEL_CLASS, &wc)) return true;
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &label_proc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.lpszClassName = LABEL_CLASS;
  return RegisterClassExW(&wc) != 0;
}

void StripLabel::create(HWND parent, HINSTANCE inst, int id, DWORD align, HFONT font) {
  hwnd_ = CreateWindowExW(0, LABEL_CLASS, L"", WS_CHILD | SS_NOPREFIX | align, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), inst, nullptr);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void StripLabel::set_font(HFONT font) {
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void StripLabel::update(const FaceText& text, const Box& box, bool visible) {
  if (text.text != shown_.text) SetWindowTextW(hwnd_, widen(text.text).c_str());
  if (text.colour != shown_.colour) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, static_cast<LONG_PTR>(text.colour));
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  shown_ = text;
  if (visible && !(box == box_)) {
    MoveWindow(hwnd_, box.x, box.y, box.w, box.h, TRUE);
    box_ = box;
  }
  if (visible != visible_) {
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    visible_ = visible;
  }
}

}  // namespace quorvel
