// Opens windows of its own, a game window of class "UnrealWindow" among decoys that the search must
// skip, and checks find_game_window and capture_rect against them.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi.h"
#include "vision/screen.h"

namespace quorvel {
namespace {

constexpr COLORREF GAME_LEFT = RGB(200, 30, 40);
constexpr COLORREF GAME_RIGHT = RGB(20, 40, 220);

LRESULT CALLBACK paint_halves(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT left = client, right = client;
    left.right = client.right / 2;
    right.left = client.right / 2;
    GdiObject<HBRUSH> red(CreateSolidBrush(GAME_LEFT));
    GdiObject<HBRUSH> blue(CreateSolidBrush(GAME_RIGHT));
    FillRect(dc, &left, red.get());
    FillRect(dc, &right, blue.get());
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void register_class(const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = paint_halves;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Windows {
 public:
  ~Windows() {
    for (HWND h : owned_) DestroyWindow(h);
    pump();
  }
  HWND open(const wchar_t* cls, const wchar_t* title, int x, int y, int w, int h,
            int show = SW_SHOWNOACTIVATE) {
    HWND hwnd = CreateWindowExW(0, cls, title, WS_POPUP, x, y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(hwnd, nullptr);
    if (show != SW_HIDE) ShowWindow(hwnd, show);
    if (show != SW_HIDE && show != SW_MINIMIZE)
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateWindow(hwnd);
    pump();
    owned_.push_back(hwnd);
    return hwnd;
  }

 private:
  std::vector<HWND> owned_;
};

class VisionWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    register_class(L"UnrealWindow");
    register_class(L"QuorvelDecoy");
  }
};

TEST_F(VisionWine, FindsTheTopmostQualifyingWindowAndSkipsDecoys) {
  Windows w;
  EXPECT_FALSE(find_game_window().has_value());
  HWND game = w.open(L"UnrealWindow", L"  HALO: The Master Chief Collection  ", 100, 120, 1280, 720);
  // Decoys above it in Z order, each failing one test.
  w.open(L"UnrealWindow", L"Unreal Editor", 0, 0, 1280, 720);
  w.open(L"QuorvelDecoy", L"Halo 3", 0, 0, 1280, 720);
  w.open(L"UnrealWindow", L"Halo narrow", 0, 0, 639, 720);
  w.open(L"UnrealWindow", L"Halo short", 0, 0, 1280, 359);
  w.open(L"UnrealWindow", L"", 0, 0, 1280, 720);
  w.open(L"UnrealWindow", L"Halo hidden", 0, 0, 1280, 720, SW_HIDE);
  w.open(L"UnrealWindow", L"Halo minimised", 0, 0, 1280, 720, SW_MINIMIZE);
  w.open(L"UnrealWindow", L"Playing halo", 0, 0, 1280, 720);
  const std::optional<GameWindow> found = find_game_window();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->handle, static_cast<void*>(game));
  EXPECT_EQ(*found, (GameWindow{game, 100, 120, 1280, 720}));

  // A second qualifying window, exactly the least size, higher in Z order, is the one reported.
  HWND second = w.open(L"UnrealWindow", L"halo second copy", 1500, 700, 640, 360);
  const std::optional<GameWindow> top = find_game_window();
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(*top, (GameWindow{second, 1500, 700, 640, 360}));
}

TEST_F(VisionWine, CapturesDesktopRectanglesWithBlackOffTheMonitors) {
  Windows w;
  w.open(L"QuorvelDecoy", L"paint", 0, 0, 400, 200);
  const RgbaImage shot = capture_rect(-20, -10, 380, 190);
  ASSERT_EQ(shot.width, 400);
  ASSERT_EQ(shot.height, 200);
  EXPECT_EQ(shot.at(5, 5), (Rgba{0, 0, 0, 255}));          // on no monitor
  EXPECT_EQ(shot.at(25, 5), (Rgba{0, 0, 0, 255}));         // above the monitor
  EXPECT_EQ(shot.at(30, 50), (Rgba{200, 30, 40, 255}));    // desktop (10, 40): left half
  EXPECT_EQ(shot.at(300, 150), (Rgba{20, 40, 220, 255}));  // desktop (280, 140): right half
  // Right column and bottom row are excluded: a 1 x 1 capture is the pixel at (left, top).
  const RgbaImage one = capture_rect(199, 0, 200, 1);
  ASSERT_EQ(one.width * one.height, 1);
  EXPECT_EQ(one.at(0, 0), (Rgba{200, 30, 40, 255}));
  const RgbaImage away = capture_rect(-2560, 0, -2500, 30);
  ASSERT_EQ(away.width, 60);
  for (std::size_t i = 0; i < away.pixels.size(); i += 4)
    ASSERT_EQ(away.pixels[i] + away.pixels[i + 1] + away.pixels[i + 2], 0);
  EXPECT_EQ(capture_rect(5, 5, 5, 9).width, 0);
  EXPECT_THROW(capture_rect(10, 0, 5, 5), CaptureError);
  // Repeated captures leak no GDI objects.
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int i = 0; i < 50; ++i) (void)capture_rect(0, 0, 64, 64);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

}  // namespace
}  // namespace quorvel
