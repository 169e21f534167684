// Win32 half of layered_overlay.h: a WS_EX_LAYERED popup of the shared class "QuorvelOverlayLayered",
// painted only by UpdateLayeredWindow from a top-down 32-bit premultiplied DIB section.

#include <windows.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "display/hud/premultiply.h"
#include "display/layered_overlay.h"
#include "platform/gdi.h"
#include "platform/utf16.h"

namespace quorvel {
namespace {

std::mutex class_mutex;
bool class_registered = false;

void register_class_once() {
  std::lock_guard lock(class_mutex);
  if (class_registered) return;
  const std::wstring name = widen(LAYERED_CLASS);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = 0;
  // Default handling is all the window needs; DefWindowProcW lives as long as the process.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassExW(&wc)) {
    const DWORD error = GetLastError();
    if (error != 0 && error != ERROR_CLASS_ALREADY_EXISTS)
      throw std::runtime_error(windows_error("RegisterClassExW", error));
  }
  class_registered = true;
}

}  // namespace

struct LayeredOverlay::Impl {
  HWND hwnd = nullptr;
};

bool LayeredOverlay::available() {
  return true;
}

LayeredOverlay::LayeredOverlay(bool topmost, bool click_through) : impl_(std::make_unique<Impl>()) {
  register_class_once();
  DWORD ex = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  if (click_through) ex |= WS_EX_TRANSPARENT;
  if (topmost) ex |= WS_EX_TOPMOST;
  const std::wstring name = widen(LAYERED_CLASS);
  impl_->hwnd = CreateWindowExW(ex, name.c_str(), L"Quorvel Timers", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!impl_->hwnd) throw std::runtime_error(windows_error("CreateWindowExW", GetLastError()));
  // Shown without being activated; it shows nothing until its first update.
  ShowWindow(impl_->hwnd, SW_SHOWNA);
}

LayeredOverlay::~LayeredOverlay() {
  destroy();
}

void LayeredOverlay::update(const RgbaImage& image, int x, int y) {
  if (!impl_->hwnd) throw std::runtime_error("layered overlay: the window is destroyed");
  const int w = image.width;
  const int h = image.height;
  if (w <= 0 || h <= 0) throw std::invalid_argument("layered overlay: an empty image");
  ScreenDc screen;
  if (!screen.get()) throw std::runtime_error(windows_error("GetDC", GetLastError()));
  MemoryDc memory(screen.get());
  if (!memory.get()) throw std::runtime_error(windows_error("CreateCompatibleDC", GetLastError()));

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject<HBITMAP> bitmap(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap.get() || !bits) throw std::runtime_error(windows_error("CreateDIBSection", GetLastError()));
  // Rows of w x 4 bytes need no padding, so the premultiplied pixels go straight into the section.
  premultiply_into(image, static_cast<std::uint8_t*>(bits));

  const Selection selected(memory.get(), bitmap.get());
  POINT destination{x, y};
  SIZE size{w, h};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(impl_->hwnd, screen.get(), &destination, &size, memory.get(), &source, 0, &blend,
                           ULW_ALPHA)) {
    const DWORD error = GetLastError();
    throw std::runtime_error(windows_error("UpdateLayeredWindow", error));
  }
}

void LayeredOverlay::raise_above() {
  if (!impl_->hwnd) return;
  SetWindowPos(impl_->hwnd, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void LayeredOverlay::show(bool visible) {
  if (!impl_->hwnd) return;
  // The frame shows the column every 200 ms; a ShowWindow that changes nothing still costs a round trip
  // to the window manager (under Wine, several), so only a change of visibility is passed on.
  if ((IsWindowVisible(impl_->hwnd) != FALSE) == visible) return;
  ShowWindow(impl_->hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

int LayeredOverlay::pump(int limit) {
  int handled = 0;
  MSG msg;
  while (handled < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit belongs to the host's own loop: put it back for that loop to see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++handled;
  }
  return handled;
}

void LayeredOverlay::destroy() {
  if (!impl_ || !impl_->hwnd) return;
  DestroyWindow(impl_->hwnd);
  impl_->hwnd = nullptr;
}

void* LayeredOverlay::handle() const {
  return impl_ ? impl_->hwnd : nullptr;
}

}  // namespace quorvel
