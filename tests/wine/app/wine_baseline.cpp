// What Wine itself costs: a window titled like the overlay's, a 200 ms timer and a message loop, and
// nothing else. measure.sh run on this exe gives the CPU and resident memory of an empty Windows program
// under the same Wine prefix, the part of the overlay's figures that is not ours.
#include <windows.h>

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"QuorvelWineBaseline";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Quorvel Timers baseline",
                              WS_POPUP | WS_VISIBLE, 40, 40, 400, 80, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  SetTimer(hwnd, 1, 200, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
