// Win32 half of screen.h: the game window through EnumWindows (cheapest tests first) and
// GetWindowRect, and desktop captures by BitBlt from the screen DC, monitor by monitor, into a DIB section.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "vision/screen.h"

namespace quorvel {
namespace {

struct Search {
  std::vector<GameWindow> found;
};

BOOL CALLBACK visit_window(HWND hwnd, LPARAM lparam) {
  auto& search = *reinterpret_cast<Search*>(lparam);
  if (!IsWindowVisible(hwnd)) return TRUE;
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return TRUE;
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  if (IsIconic(hwnd)) return TRUE;
  wchar_t class_name[256] = {};
  if (GetClassNameW(hwnd, class_name, 256) <= 0) return TRUE;
  if (std::wstring(class_name) != L"UnrealWindow") return TRUE;
  if (!game_title_matches(title)) return TRUE;
  RECT rect{};
  if (!GetWindowRect(hwnd, &rect)) return TRUE;
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  if (w < MIN_WINDOW_W || h < MIN_WINDOW_H) return TRUE;
  search.found.push_back(GameWindow{hwnd, rect.left, rect.top, w, h});
  return TRUE;  // the enumeration always runs to the end
}

BOOL CALLBACK visit_monitor(HMONITOR, HDC, LPRECT rect, LPARAM lparam) {
  reinterpret_cast<std::vector<RECT>*>(lparam)->push_back(*rect);
  return TRUE;
}

}  // namespace

std::optional<GameWindow> find_game_window() {
  Search search;
  EnumWindows(visit_window, reinterpret_cast<LPARAM>(&search));
  if (search.found.empty()) return std::nullopt;
  return search.found.front();
}

RgbaImage capture_rect(int left, int top, int right, int bottom) {
  if (right < left || bottom < top) throw CaptureError("capture: inverted rectangle");
  const int w = right - left;
  const int h = bottom - top;
  if (w == 0 || h == 0) return RgbaImage(w, h);

  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, visit_monitor, reinterpret_cast<LPARAM>(&monitors));

  ScreenDc screen;
  if (!screen.get()) throw CaptureError("capture: GetDC failed");
  MemoryDc memory(screen.get());
  if (!memory.get()) throw CaptureError("capture: CreateCompatibleDC failed");

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject<HBITMAP> bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap.get() || !bits) throw CaptureError("capture: CreateDIBSection failed");
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  std::memset(bits, 0, bytes);  // what no monitor shows stays black
  {
    Selection selection(memory.get(), bitmap.get());
    if (!selection.ok()) throw CaptureError("capture: SelectObject failed");
    for (const RECT& m : monitors) {
      const LONG l = std::max<LONG>(m.left, left), t = std::max<LONG>(m.top, top);
      const LONG r = std::min<LONG>(m.right, right), b = std::min<LONG>(m.bottom, bottom);
      if (r <= l || b <= t) continue;
      // SRCCOPY without CAPTUREBLT: layered windows, the overlay's own among them, are left out.
      if (!BitBlt(memory.get(), l - left, t - top, r - l, b - t, screen.get(), l, t, SRCCOPY))
        throw CaptureError("capture: BitBlt failed");
    }
    GdiFlush();
  }
  RgbaImage out(w, h);
  const auto* src = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < bytes; i += 4) {
    out.pixels[i] = src[i + 2];
    out.pixels[i + 1] = src[i + 1];
    out.pixels[i + 2] = src[i];
    out.pixels[i + 3] = 255;
  }
  return out;
}

}  // namespace quorvel
