// The strip's host window on Windows: a WS_POPUP window (top-most, layered for the colour key and the
// opacity, WS_EX_NOACTIVATE so clicks never take the focus from the game) holding the face's labels,
// placed by layout_strip. It turns mouse, keyboard and timer messages into StripEvents.
#include <windows.h>

#include <array>
#include <utility>

#include "display/icon_file.h"
#include "display/strip_fonts_win32.h"
#include "display/strip_label_win32.h"
#include "display/strip_menu_win32.h"
#include "display/strip_win32_colour.h"
#include "display/strip_window.h"
#include "platform/gdi.h"
#include "platform/utf16.h"
#include "platform/win32_handles.h"
#include "vision/screen.h"

namespace quorvel {

namespace {

int screen_dpi() {
  ScreenDc screen;
  int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

// The image of an .ico file nearest to `size` pixels as an icon; empty for a malformed file.
ScopedIcon icon_from(const std::string& ico, int size) {
  std::optional<std::string_view> image = pick_icon_image(ico, size);
  if (!image) return {};
  // CreateIconFromResourceEx takes a non-const pointer.
  std::string bytes(*image);
  return ScopedIcon(CreateIconFromResourceEx(reinterpret_cast<PBYTE>(bytes.data()),
                                             static_cast<DWORD>(bytes.size()), TRUE, 0x00030000, size, size,
                                             LR_DEFAULTCOLOR));
}

ScreenRect screen_rect(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
          static_cast<int>(r.bottom)};
}

// The work area (the monitor less its taskbars) of the monitor `monitor`.
ScreenRect work_area(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return screen_rect(info.rcWork);
}

// Where the preset positions are measured: the game's monitor when a game window is found, else the
// primary monitor.
ScreenRect preset_area() {
  if (auto game = find_game_window()) {
    RECT r{game->x, game->y, game->x + game->w, game->y + game->h};
    return work_area(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST));
  }
  return work_area(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

ScreenPoint cursor() {
  POINT p{};
  GetCursorPos(&p);
  return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

class Win32Strip final : public StripWindow {
 public:
  Win32Strip(StripEvents events, double scale)
      : events_(std::move(events)),
        metrics_(strip_metrics(scale)),
        dpi_(screen_dpi()),
        fonts_(metrics_, dpi_),
        menu_(dpi_),
        bg_(CreateSolidBrush(colorref(OV_BG))) {}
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
    if (!register_strip_label_class(inst)) return false;
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_APPWINDOW, STRIP_CLASS,
                            widen(title).c_str(), WS_POPUP, at.x, at.y, 10, 10, nullptr, nullptr, inst, this);
    if (!hwnd_) return false;
    map_.create(hwnd_, inst, STRIP_ID_MAP, SS_LEFT, fonts_.get(FaceFont::name));
    clock_.create(hwnd_, inst, STRIP_ID_CLOCK, SS_RIGHT, fonts_.get(FaceFont::clock));
    status_.create(hwnd_, inst, STRIP_ID_STATUS, SS_LEFT, fonts_.get(FaceFont::status));
    for (int i = 0; i < static_cast<int>(MAX_ITEMS_SHOWN); ++i) {
      auto& col = cols_[static_cast<std::size_t>(i)];
      col[0].create(hwnd_, inst, STRIP_ID_COLUMN + 3 * i, SS_CENTER, fonts_.get(FaceFont::name));
      col[1].create(hwnd_, inst, STRIP_ID_COLUMN + 3 * i + 1, SS_CENTER, fonts_.get(FaceFont::value));
      col[2].create(hwnd_, inst, STRIP_ID_COLUMN + 3 * i + 2, SS_CENTER, fonts_.get(FaceFont::note));
    }
    show_face(StripFace{});
    return true;
  }

  void show_face(const StripFace& face) override {
    if (!hwnd_) return;
    // Most frames repeat the last one (the clock moves once a second): nothing to touch then.
    if (last_face_ && *last_face_ == face) return;
    last_face_ = face;
    StripLayout lay =
        layout_strip(face, metrics_, [this](FaceFont f, std::string_view t) { return fonts_.measure(f, t); });
    map_.update(face.map, lay.map, true);
    clock_.update(face.clock, lay.clock, true);
    status_.update(face.status, lay.status, lay.status_shown);
    for (std::size_t i = 0; i < MAX_ITEMS_SHOWN; ++i) {
      bool shown = i < face.cols.size();
      FaceColumnText col = shown ? face.cols[i] : FaceColumnText{};
      cols_[i][0].update(col.name, lay.cols[i].name, shown);
      cols_[i][1].update(col.value, lay.cols[i].value, shown);
      cols_[i][2].update(col.note, lay.cols[i].note, shown);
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

  void place(const Settings& cfg) override {
    if (!hwnd_) return;
    placed_ = cfg;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    move_onto_screen(overlay_position(cfg, r.right - r.left, preset_area()));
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
    if (!SetLayeredWindowAttributes(hwnd_, colorref(OV_BG), alpha, flags)) {
      SetLayeredWindowAttributes(hwnd_, 0, fallback, LWA_ALPHA);
    }
  }

  bool set_icon(const std::string& ico) override {
    if (!hwnd_) return false;
    ScopedIcon big = icon_from(ico, GetSystemMetrics(SM_CXICON));
    ScopedIcon small = icon_from(ico, GetSystemMetrics(SM_CXSMICON));
    if (!big && !small) return false;
    if (big) replace_icon(ICON_BIG, std::move(big), icon_big_);
    if (small) replace_icon(ICON_SMALL, std::move(small), icon_small_);
    return true;
  }

  void popup_menu(ScreenPoint at, const std::vector<MenuEntry>& items) override {
    if (hwnd_) menu_.popup(hwnd_, at, items);
  }

  void destroy() override {
    if (hwnd_) DestroyWindow(std::exchange(hwnd_, nullptr));
  }

 private:
  // The window keeps using an icon it was given until it has another, so the old one goes only then.
  void replace_icon(WPARAM which, ScopedIcon icon, ScopedIcon& slot) {
    SendMessageW(hwnd_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon.get()));
    slot = std::move(icon);
  }

  // Moves the window's corner to `at`, or as near as keeps all of it on the monitor nearest to it.
  void move_onto_screen(ScreenPoint at) {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    RECT there{at.x, at.y, at.x + w, at.y + h};
    ScreenPoint p = keep_on_screen(at, w, h, work_area(MonitorFromRect(&there, MONITOR_DEFAULTTONEAREST)));
    SetWindowPos(hwnd_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // A monitor came, went or changed: the last placement again, or, for a window never placed, its
  // corner kept on screen.
  void displays_changed() {
    if (placed_) {
      place(*placed_);
    } else {
      move_onto_screen(corner());
    }
  }

  // The window moved to a monitor of another DPI: fonts for that DPI, the face laid out in them, and the
  // corner where Windows suggests.
  void dpi_changed(int dpi, const RECT& suggested) {
    if (dpi <= 0 || dpi == dpi_) return;
    dpi_ = dpi;
    auto old_fonts = fonts_.rebuild(metrics_, dpi_);
    map_.set_font(fonts_.get(FaceFont::name));
    clock_.set_font(fonts_.get(FaceFont::clock));
    status_.set_font(fonts_.get(FaceFont::status));
    for (auto& col : cols_) {
      col[0].set_font(fonts_.get(FaceFont::name));
      col[1].set_font(fonts_.get(FaceFont::value));
      col[2].set_font(fonts_.get(FaceFont::note));
    }
    if (auto face = std::exchange(last_face_, std::nullopt)) show_face(*face);
    // The labels repaint now, so none still holds an old font when those are deleted.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    move_onto_screen({static_cast<int>(suggested.left), static_cast<int>(suggested.top)});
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
        FillRect(reinterpret_cast<HDC>(wp), &r, bg_.get());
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
        // Dragged: that corner is the place to come back to when the displays change.
        if (events_.release && events_.release(corner()) && placed_) {
          const ScreenPoint at = corner();
          placed_->position = Position::custom;
          placed_->x = at.x;
          placed_->y = at.y;
        }
        return 0;
      case WM_DISPLAYCHANGE:
        displays_changed();
        break;
      case WM_DPICHANGED:
        dpi_changed(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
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
      case WM_MEASUREITEM:
        if (menu_.measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lp))) return TRUE;
        break;
      case WM_DRAWITEM:
        if (menu_.draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp))) return TRUE;
        break;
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
  int dpi_;
  // GDI objects before the window: members end in reverse order, so the window and its labels are gone
  // (destroy runs in the destructor's body) before the fonts and brushes they used.
  StripFonts fonts_;
  StripMenu menu_;
  GdiObject<HBRUSH> bg_;
  ScopedIcon icon_big_;
  ScopedIcon icon_small_;
  HWND hwnd_ = nullptr;
  StripLabel map_, clock_, status_;
  std::array<std::array<StripLabel, 3>, MAX_ITEMS_SHOWN> cols_;
  std::optional<StripFace> last_face_;
  std::optional<Settings> placed_;  // the settings of the last place(), for its position
};

}  // namespace

std::unique_ptr<StripWindow> StripWindow::create(const std::string& title, double scale, ScreenPoint at,
                                                 StripEvents events) {
  auto window = std::make_unique<Win32Strip>(std::move(events), scale);
  if (!window->build(title, at)) return nullptr;
  return window;
}

}  // namespace quorvel
