// Not a test: how long building the settings window takes, from the call to both windows made and the
// settings window painted (its children included), measured under Wine with measure_settings.sh. Prints
// every run and the median in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "settings/settings_window.h"
#include "settings/settings_window_ids.h"

int main() {
  using namespace quorvel;
  Settings cfg = DEFAULT_SETTINGS();
  SettingsCallbacks cb;
  cb.sync_info = [] {
    return std::optional<Json>(Json{{"room", "SQUAD"},
                                    {"channel", 1},
                                    {"peers", 3},
                                    {"roster", Json::parse(R"([["Ann", 1], ["Bob", 2], ["Cy", 2]])")},
                                    {"ok", true}});
  };
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  std::vector<double> ms;
  for (int run = 0; run < 15; ++run) {
    QueryPerformanceCounter(&t0);
    auto window = open_settings_window(nullptr, cfg, "dev", cb);
    HWND h = FindWindowW(SETTINGS_WINDOW_CLASS, nullptr);
    if (!window || !h) return 2;
    RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    QueryPerformanceCounter(&t1);
    ms.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) /
                 static_cast<double>(freq.QuadPart));
    std::printf("run %d: %.1f ms\n", run, ms.back());
    window->close();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("median %.1f ms, max %.1f ms (first run %s)\n", ms[ms.size() / 2], ms.back(), "included");
  return 0;
}
