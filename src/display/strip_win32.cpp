// The strip's host window on Windows: a WS_POPUP window (top-most, layered for the colour key and the
// opacity, WS_EX_NOACTIVATE so clicks never take the focus from the game) holding text labels (child
// windows of our own small class, each colour in its user data), placed by layout_strip, and an
// owner-drawn right-click menu.
#include <windows.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "display/strip_window.h"
#include "platform/utf16.h"

namespace quorvel {

namespace {

constexpr UINT_PTR FRAME_TIMER = 1;
constexpr UINT_PTR SETTINGS_TIMER = 2;
constexpr COLORREF UI_INK3 = RGB(0x14, 0x14, 0x20);
constexpr COLORREF UI_TEXT = RGB(0xd4, 0xd4, 0xe8);
constexpr COLORREF UI_LINE = RGB(0x1e, 0x1e, 0x2e);
constexpr const wchar_t* LABEL_CLASS = L"QuorvelStripLabel";

COLORREF ref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

struct Font {
  HFONT h = nullptr;
  Font() = default;
  // Greyscale smoothing: ClearType's coloured fringes do not belong on a colour-keyed window, and under
  // Wine each selection of a ClearType font looks up the X resources (re-reading ~/.Xdefaults when there
  // is none), several times a second while the clock labels repaint.
  Font(int points, bool bold, int dpi) {
    h = CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                    FIXED_PITCH | FF_MODERN, L"Consolas");
  }
  ~Font() {
    if (h) DeleteObject(h);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
};

struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() { ReleaseDC(nullptr, dc); }
};

struct MemoryDc {
  HDC dc;
  explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
  ~MemoryDc() { DeleteDC(dc); }
};

struct Selected {
  HDC dc;
  HGDIOBJ old;
  Selected(HDC d, HGDIOBJ obj) : dc(d), old(SelectObject(d, obj)) {}
  ~Selected() { SelectObject(dc, old); }
};

// A label: its text (WM_SETTEXT / WM_GETTEXT as for any window), its font (WM_SETFONT) and its colour
// (0xRRGGBB in GWLP_USERDATA), drawn on OV_BG the way a STATIC control draws (DrawTextW, word breaks, no
// prefix) and transparent to the mouse. It has a DC of its own (CS_OWNDC) that keeps its font selected:
// the clock and value labels repaint every second, and under Wine a shared DC handed back to its default
// font, or a STATIC control restoring the one it replaced, looks up the X resources again each time
// (re-reading ~/.Xdefaults when there is none), which cost more than the painting.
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
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (auto font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(hwnd, 0))) SelectObject(dc, font);
      auto colour = static_cast<std::uint32_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      SetTextColor(dc, ref(colour));
      SetBkColor(dc, ref(OV_BG));
      SetDCBrushColor(dc, ref(OV_BG));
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
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

bool register_label_class(HINSTANCE inst) {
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

struct Label {
  HWND hwnd = nullptr;
  FaceText shown{"\x01", 0xffffffffu};  // nothing matches this: the first show always sets the label
  Box box{-1, -1, -1, -1};
  bool visible = false;
};

class Win32Strip final : public StripWindow {
 public:
  Win32Strip(StripEvents events, double scale) : events_(std::move(events)), metrics_(strip_metrics(scale)) {}
  ~Win32Strip() override { destroy(); }

  bool build(const std::string& title, ScreenPoint at) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Win32Strip::proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = STRIP_CLASS;
    RegisterClassExW(&wc);
    bg_ = CreateSolidBrush(ref(OV_BG));
    menu_bg_ = CreateSolidBrush(UI_INK3);
    {
      ScreenDc screen;
      dpi_ = GetDeviceCaps(screen.dc, LOGPIXELSY);
    }
    if (dpi_ <= 0) dpi_ = 96;
    fonts_[0] = std::make_unique<Font>(metrics_.clock_pt, true, dpi_);
    fonts_[1] = std::make_unique<Font>(metrics_.value_pt, true, dpi_);
    fonts_[2] = std::make_unique<Font>(metrics_.name_pt, true, dpi_);
    fonts_[3] = std::make_unique<Font>(metrics_.tiny_pt, true, dpi_);
    fonts_[4] = std::make_unique<Font>(metrics_.tiny_pt, false, dpi_);
    menu_font_ = std::make_unique<Font>(9, false, dpi_);
    if (!register_label_class(inst)) return false;
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_APPWINDOW, STRIP_CLASS,
                            widen(title).c_str(), WS_POPUP, at.x, at.y, 10, 10, nullptr, nullptr, inst, this);
    if (!hwnd_) return false;
    auto label = [&](int id, DWORD align, FaceFont font) {
      Label l;
      l.hwnd = CreateWindowExW(0, LABEL_CLASS, L"", WS_CHILD | SS_NOPREFIX | align, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), inst, nullptr);
      SendMessageW(l.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_of(font)), FALSE);
      return l;
    };
    map_ = label(STRIP_ID_MAP, SS_LEFT, FaceFont::name);
    clock_ = label(STRIP_ID_CLOCK, SS_RIGHT, FaceFont::clock);
    status_ = label(STRIP_ID_STATUS, SS_LEFT, FaceFont::status);
    for (int i = 0; i < static_cast<int>(MAX_ITEMS_SHOWN); ++i) {
      cols_[i][0] = label(STRIP_ID_COLUMN + 3 * i, SS_CENTER, FaceFont::name);
      cols_[i][1] = label(STRIP_ID_COLUMN + 3 * i + 1, SS_CENTER, FaceFont::value);
      cols_[i][2] = label(STRIP_ID_COLUMN + 3 * i + 2, SS_CENTER, FaceFont::note);
    }
    StripFace first;
    show_face(first);
    return true;
  }

  void show_face(const StripFace& face) override {
    if (!hwnd_) return;
    // Most frames repeat the last one (the clock moves once a second): nothing to touch then.
    if (last_face_ && *last_face_ == face) return;
    last_face_ = face;
    StripLayout lay =
        layout_strip(face, metrics_, [this](FaceFont f, std::string_view t) { return measure(f, t); });
    update(map_, face.map, lay.map, true);
    update(clock_, face.clock, lay.clock, true);
    update(status_, face.status, lay.status, lay.status_shown);
    for (std::size_t i = 0; i < MAX_ITEMS_SHOWN; ++i) {
      bool shown = i < face.cols.size();
      FaceColumnText col = shown ? face.cols[i] : FaceColumnText{};
      update(cols_[i][0], col.name, lay.cols[i].name, shown);
      update(cols_[i][1], col.value, lay.cols[i].value, shown);
      update(cols_[i][2], col.note, lay.cols[i].note, shown);
    }
    RECT r;
    GetWindowRect(hwnd_, &r);
    if (r.right - r.left != lay.width || r.bottom - r.top != lay.height) {
      SetWindowPos(hwnd_, nullptr, 0, 0, lay.width, lay.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  int width() override {
    RECT r{};
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r.right - r.left;
  }

  void place(const Config& cfg) override {
    if (!hwnd_) return;
    ScreenPoint p = overlay_position(cfg, width(), GetSystemMetrics(SM_CXSCREEN));
    SetWindowPos(hwnd_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void set_shown(bool shown) override {
    if (!hwnd_) return;
    if (shown) {
      ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
      SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
      ShowWindow(hwnd_, SW_HIDE);
    }
  }

  void apply_background(const std::string& mode, double opacity) override {
    if (!hwnd_) return;
    BackgroundPlan plan = overlay_background(mode, opacity);
    auto alpha = static_cast<BYTE>(plan.alpha * 255.0 + 0.5);
    BYTE fallback = static_cast<BYTE>(overlay_background("dim", opacity).alpha * 255.0 + 0.5);
    DWORD flags = plan.colour_key ? (LWA_COLORKEY | LWA_ALPHA) : LWA_ALPHA;
    if (!SetLayeredWindowAttributes(hwnd_, ref(OV_BG), alpha, flags)) {
      SetLayeredWindowAttributes(hwnd_, 0, fallback, LWA_ALPHA);
    }
  }

  bool set_icon(const std::string& ico) override {
    if (!hwnd_) return false;
    HICON big = icon_from(ico, GetSystemMetrics(SM_CXICON));
    HICON small = icon_from(ico, GetSystemMetrics(SM_CXSMICON));
    if (!big && !small) return false;
    if (big) replace_icon(ICON_BIG, big, icon_big_);
    if (small) replace_icon(ICON_SMALL, small, icon_small_);
    return true;
  }

  void popup_menu(ScreenPoint at, const std::vector<StripMenuItem>& items) override {
    if (!hwnd_) return;
    HMENU menu = CreatePopupMenu();
    if (menu) {
      MENUINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIM_BACKGROUND;
      info.hbrBack = menu_bg_;
      SetMenuInfo(menu, &info);
      menu_items_ = &items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        UINT flags = items[i].label.empty() ? (MF_SEPARATOR | MF_OWNERDRAW) : MF_OWNERDRAW;
        AppendMenuW(menu, flags, i + 1, reinterpret_cast<LPCWSTR>(i));
      }
      SetForegroundWindow(hwnd_);
      int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
      PostMessageW(hwnd_, WM_NULL, 0, 0);
      DestroyMenu(menu);
      menu_items_ = nullptr;
      if (chosen > 0 && static_cast<std::size_t>(chosen) <= items.size() && items[chosen - 1].run) {
        items[static_cast<std::size_t>(chosen) - 1].run();
      }
    }
    ReleaseCapture();
  }

  void start_timers() override {
    if (!hwnd_) return;
    SetTimer(hwnd_, FRAME_TIMER, 200, nullptr);
    SetTimer(hwnd_, SETTINGS_TIMER, 400, nullptr);
  }

  void destroy() override {
    if (hwnd_) {
      HWND h = hwnd_;
      hwnd_ = nullptr;
      DestroyWindow(h);
    }
    measure_dc_.reset();
    for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&bg_), reinterpret_cast<HGDIOBJ*>(&menu_bg_)}) {
      if (*o) DeleteObject(*o);
      *o = nullptr;
    }
    for (HICON* i : {&icon_big_, &icon_small_}) {
      if (*i) DestroyIcon(*i);
      *i = nullptr;
    }
  }

 private:
  HFONT font_of(FaceFont f) const { return fonts_[static_cast<std::size_t>(f)]->h; }

  // Text sizes are remembered: a frame measures the same few texts again and again.
  TextSize measure(FaceFont f, std::string_view text) {
    auto key = std::make_pair(static_cast<int>(f), std::string(text));
    if (auto it = measured_.find(key); it != measured_.end()) return it->second;
    if (measured_.size() > 512) measured_.clear();
    // One memory DC for the window's life: the clock brings new texts every second, and making a DC for
    // each is far dearer under Wine than the measuring itself.
    if (!measure_dc_) {
      ScreenDc screen;
      measure_dc_ = std::make_unique<MemoryDc>(screen.dc);
    }
    HDC dc = measure_dc_->dc;
    // The font stays selected: handing the DC back its default font would cost another look-up.
    SelectObject(dc, font_of(f));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    std::wstring w = widen(std::string(text));
    SIZE size{0, 0};
    if (!w.empty()) GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
    TextSize result{static_cast<int>(size.cx), static_cast<int>(tm.tmHeight)};
    measured_.emplace(std::move(key), result);
    return result;
  }

  void update(Label& l, const FaceText& text, const Box& box, bool visible) {
    if (text.text != l.shown.text) SetWindowTextW(l.hwnd, widen(text.text).c_str());
    if (text.colour != l.shown.colour) {
      SetWindowLongPtrW(l.hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(text.colour));
      InvalidateRect(l.hwnd, nullptr, TRUE);
    }
    l.shown = text;
    if (visible && !(box == l.box)) {
      MoveWindow(l.hwnd, box.x, box.y, box.w, box.h, TRUE);
      l.box = box;
    }
    if (visible != l.visible) {
      ShowWindow(l.hwnd, visible ? SW_SHOWNA : SW_HIDE);
      l.visible = visible;
    }
  }

  // One image of an .ico file as an icon of about `size` pixels; nothing for a malformed file.
  static HICON icon_from(const std::string& ico, int size) {
    auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(ico[at]) |
                                   static_cast<unsigned char>(ico[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return nullptr;
    std::size_t count = u16(4);
    if (count == 0 || ico.size() < 6 + 16 * count) return nullptr;
    std::size_t best = count;
    int best_diff = 1 << 30;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t e = 6 + 16 * i;
      int w = static_cast<unsigned char>(ico[e]) == 0 ? 256 : static_cast<unsigned char>(ico[e]);
      std::size_t bytes = u32(e + 8);
      std::size_t offset = u32(e + 12);
      if (offset > ico.size() || bytes > ico.size() - offset || bytes < 40) continue;
      int diff = w >= size ? w - size : 2 * (size - w);
      if (diff < best_diff) {
        best = i;
        best_diff = diff;
      }
    }
    if (best == count) return nullptr;
    std::size_t e = 6 + 16 * best;
    std::string image = ico.substr(u32(e + 12), u32(e + 8));
    return CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()),
                                    TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
  }

  void replace_icon(WPARAM which, HICON icon, HICON& slot) {
    SendMessageW(hwnd_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    if (slot) DestroyIcon(slot);
    slot = icon;
  }

  static ScreenPoint cursor() {
    POINT p{};
    GetCursorPos(&p);
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
  }

  ScreenPoint corner() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {static_cast<int>(r.left), static_cast<int>(r.top)};
  }

  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
      case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, bg_);
        return 1;
      }
      case WM_LBUTTONDOWN:
        if (events_.press) events_.press(cursor(), corner());
        SetCapture(hwnd);
        return 0;
      case WM_MOUSEMOVE:
        if ((wp & MK_LBUTTON) && GetCapture() == hwnd && events_.move) {
          if (auto to = events_.move(cursor())) {
            SetWindowPos(hwnd, nullptr, to->x, to->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          }
        }
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == hwnd) ReleaseCapture();
        if (events_.release) events_.release(corner());
        return 0;
      case WM_LBUTTONDBLCLK:
        if (events_.double_click) events_.double_click();
        return 0;
      case WM_RBUTTONUP:
        if (events_.menu) events_.menu(cursor());
        return 0;
      case WM_KEYDOWN:
        if (wp == VK_ESCAPE && events_.close) events_.close();
        return 0;
      case WM_CLOSE:
        if (events_.close) events_.close();
        return 0;
      case WM_TIMER:
        if (wp == FRAME_TIMER && events_.frame) events_.frame();
        if (wp == SETTINGS_TIMER) {
          KillTimer(hwnd, SETTINGS_TIMER);
          if (events_.settings_due) events_.settings_due();
        }
        return 0;
      case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (m->CtlType != ODT_MENU || !menu_items_) break;
        const auto& item = (*menu_items_)[m->itemData];
        if (item.label.empty()) {
          m->itemWidth = 40;
          m->itemHeight = 7;
          return TRUE;
        }
        ScreenDc screen;
        MemoryDc mem(screen.dc);
        Selected sel(mem.dc, menu_font_->h);
        std::wstring w = widen(item.label);
        SIZE size{};
        GetTextExtentPoint32W(mem.dc, w.c_str(), static_cast<int>(w.size()), &size);
        m->itemWidth = static_cast<UINT>(size.cx + 24);
        m->itemHeight = static_cast<UINT>(size.cy + 8);
        return TRUE;
      }
      case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (d->CtlType != ODT_MENU || !menu_items_) break;
        const auto& item = (*menu_items_)[d->itemData];
        bool active = (d->itemState & ODS_SELECTED) != 0 && !item.label.empty();
        HBRUSH fill = CreateSolidBrush(active ? UI_LINE : UI_INK3);
        FillRect(d->hDC, &d->rcItem, fill);
        DeleteObject(fill);
        if (item.label.empty()) {
          RECT line = d->rcItem;
          line.top = (line.top + line.bottom) / 2;
          line.bottom = line.top + 1;
          HBRUSH pen = CreateSolidBrush(UI_LINE);
          FillRect(d->hDC, &line, pen);
          DeleteObject(pen);
          return TRUE;
        }
        Selected sel(d->hDC, menu_font_->h);
        SetBkMode(d->hDC, TRANSPARENT);
        SetTextColor(d->hDC, UI_TEXT);
        RECT text = d->rcItem;
        text.left += 12;
        std::wstring w = widen(item.label);
        DrawTextW(d->hDC, w.c_str(), static_cast<int>(w.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return TRUE;
      }
      case WM_DESTROY:
        if (hwnd == hwnd_) hwnd_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Strip*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(hwnd, msg, wp, lp);
  }

  StripEvents events_;
  StripMetrics metrics_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  HBRUSH bg_ = nullptr;
  HBRUSH menu_bg_ = nullptr;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  std::array<std::unique_ptr<Font>, 5> fonts_;
  std::unique_ptr<Font> menu_font_;
  Label map_, clock_, status_;
  std::array<std::array<Label, 3>, MAX_ITEMS_SHOWN> cols_;
  const std::vector<StripMenuItem>* menu_items_ = nullptr;
  std::optional<StripFace> last_face_;
  std::map<std::pair<int, std::string>, TextSize> measured_;
  std::unique_ptr<MemoryDc> measure_dc_;
};

}  // namespace

std::unique_ptr<StripWindow> StripWindow::create(const std::string& title, double scale, ScreenPoint at,
                                                 StripEvents events) {
  auto window = std::make_unique<Win32Strip>(std::move(events), scale);
  if (!window->build(title, at)) return nullptr;
  return window;
}

}  // namespace quorvel
