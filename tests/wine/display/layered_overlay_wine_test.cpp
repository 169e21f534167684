// The layered window as Windows (here Wine) sees it: its class and styles, its size and place after an
// update, that it never takes the focus, destroy once, the pump's limit, and that thousands of updates
// of changing sizes leave the process's GDI objects where they were.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "display/layered_overlay.h"

namespace quorvel {
namespace {

HWND hwnd_of(const LayeredOverlay& w) {
  return static_cast<HWND>(w.handle());
}

RgbaImage picture(int w, int h, std::uint8_t alpha = 200) {
  return RgbaImage(w, h, Rgba{147, 197, 239, alpha});
}

void drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(LayeredOverlayWin32, IsAvailable) {
  EXPECT_TRUE(LayeredOverlay::available());
}

TEST(LayeredOverlayWin32, TwoWindowsShareTheClassAndCarryTheStyles) {
  LayeredOverlay a;
  LayeredOverlay b(false, false);
  for (const LayeredOverlay* w : {&a, &b}) {
    wchar_t name[64] = {};
    ASSERT_GT(GetClassNameW(hwnd_of(*w), name, 64), 0);
    EXPECT_EQ(std::wstring(name), L"QuorvelOverlayLayered");
    EXPECT_TRUE(IsWindowVisible(hwnd_of(*w))) << "shown, empty, at once";
  }
  const LONG_PTR ex_a = GetWindowLongPtrW(hwnd_of(a), GWL_EXSTYLE);
  const LONG_PTR ex_b = GetWindowLongPtrW(hwnd_of(b), GWL_EXSTYLE);
  for (const LONG_PTR flag : std::initializer_list<LONG_PTR>{
           WS_EX_LAYERED, WS_EX_TOOLWINDOW, WS_EX_NOACTIVATE, WS_EX_TRANSPARENT, WS_EX_TOPMOST})
    EXPECT_EQ(ex_a & flag, flag) << std::hex << flag;
  EXPECT_EQ(ex_b & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE),
            WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  EXPECT_EQ(ex_b & (WS_EX_TRANSPARENT | WS_EX_TOPMOST), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd_of(a), GWL_STYLE) & WS_POPUP, WS_POPUP);
}

TEST(LayeredOverlayWin32, TakesTheImagesSizeAtAnyPointWithoutTakingTheFocus) {
  const HWND before = GetForegroundWindow();
  LayeredOverlay w;
  static const struct {
    int w, h, x, y;
  } cases[] = {{203, 248, 2300, 46}, {203, 248, -300, -200}, {1, 1, 0, 0}, {316, 108, 2083, 1051}};
  for (const auto& c : cases) {
    w.update(picture(c.w, c.h), c.x, c.y);
    w.raise_above();
    drain();
    RECT r{};
    ASSERT_TRUE(GetWindowRect(hwnd_of(w), &r));
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.w);
    EXPECT_EQ(r.bottom - r.top, c.h);
  }
  w.update(picture(40, 40, 0), 10, 10);  // fully transparent: invisible, still there
  EXPECT_TRUE(IsWindow(hwnd_of(w)));
  EXPECT_NE(GetForegroundWindow(), hwnd_of(w));
  EXPECT_EQ(GetForegroundWindow(), before);
}

TEST(LayeredOverlayWin32, ShowHidesAndShowsWithoutActivating) {
  LayeredOverlay w;
  w.update(picture(50, 50), 100, 100);
  w.show(false);
  EXPECT_FALSE(IsWindowVisible(hwnd_of(w)));
  w.show(true);
  EXPECT_TRUE(IsWindowVisible(hwnd_of(w)));
  w.show(false);
  w.raise_above();
  EXPECT_TRUE(IsWindowVisible(hwnd_of(w))) << "raising shows";
  EXPECT_NE(GetForegroundWindow(), hwnd_of(w));
}

TEST(LayeredOverlayWin32, DestroyOnceAndUpdatesAfterItFail) {
  LayeredOverlay w;
  const HWND h = hwnd_of(w);
  w.destroy();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(w.handle(), nullptr);
  w.destroy();
  w.show(true);
  w.raise_above();
  EXPECT_THROW(w.update(picture(4, 4), 0, 0), std::runtime_error);
}

TEST(LayeredOverlayWin32, PumpHandlesAtMostItsLimit) {
  LayeredOverlay w;
  drain();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(PostMessageW(hwnd_of(w), WM_USER + 1, 0, 0));
  EXPECT_EQ(w.pump(), 16);
  EXPECT_EQ(w.pump(), 4);
  EXPECT_EQ(w.pump(), 0);
}

TEST(LayeredOverlayWin32, PumpLeavesAQuitForTheHostsLoop) {
  LayeredOverlay w;
  drain();
  PostQuitMessage(3);
  EXPECT_EQ(w.pump(), 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

// Every update makes and releases its DCs and bitmap, so on Windows the process's GDI object count comes
// back to where it was. Wine 8 reports no count (GetGuiResources gives 0 there) and neither a reused
// handle slot nor running out of handles shows a leak of one object per update under it, so there this
// case only proves that thousands of updates of changing sizes and places keep working.
TEST(LayeredOverlayWin32, UpdatesOfChangingSizeLeaveTheGdiObjectCountFlat) {
  LayeredOverlay column;
  LayeredOverlay hill;
  static const int sizes[][2] = {{203, 248}, {152, 186}, {305, 372}, {316, 108}};
  // Warm up once at every size, so anything the system caches on first use is counted in `before`.
  for (const auto& s : sizes) column.update(picture(s[0], s[1]), 0, 0);
  drain();
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 == 0) {
      const auto& s = sizes[(i / 10) % 4];
      ASSERT_NO_THROW(column.update(picture(s[0], s[1]), i % 700 - 200, 46)) << i;
      ASSERT_NO_THROW(hill.update(picture(s[1], s[0]), 2083, 1051)) << i;
      drain();
    } else {
      ASSERT_NO_THROW(column.update(picture(1 + i % 3, 1), 0, 0)) << i;
    }
  }
  drain();
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

}  // namespace
}  // namespace quorvel
