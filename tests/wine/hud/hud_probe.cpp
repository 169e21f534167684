// A helper for the end-to-end tests of the HUD style under Wine: lists the overlay's layered windows as
// Windows sees them, says where the column and the hill marker belong over the game's window right now
// and which of the column's pictures (with which notice line) each window shows, by asking the composers
// with the asset folder the exe draws with: the learned files in the current folder's overlay_learned
// over the ones the exe carries.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/process.h"
#include "display/hud/hud_assets.h"
#include "display/hud/hud_compose.h"
#include "settings/learned_store.h"
#include "timer/timer_model.h"
#include "vision/game_window.h"
#include "vision/learned_files.h"

namespace {

using namespace quorvel;

BOOL CALLBACK list_layered(HWND h, LPARAM lp) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wcscmp(cls, L"QuorvelOverlayLayered") == 0) {
    RECT r{};
    GetWindowRect(h, &r);
    std::printf("layered %ld %ld %ld %ld %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                IsWindowVisible(h) ? 1 : 0);
    ++*reinterpret_cast<int*>(lp);
  }
  return TRUE;
}

// Prints "layered X Y W H VISIBLE" for every layered window of the overlay, or "none".
int windows() {
  int count = 0;
  EnumWindows(list_layered, reinterpret_cast<LPARAM>(&count));
  if (count == 0) std::puts("none");
  return 0;
}

BOOL CALLBACK collect_visible(HWND h, LPARAM lp) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  RECT r{};
  if (std::wcscmp(cls, L"QuorvelOverlayLayered") == 0 && IsWindowVisible(h) && GetWindowRect(h, &r))
    reinterpret_cast<std::vector<RECT>*>(lp)->push_back(r);
  return TRUE;
}

struct GameView {
  GameArea area;
  double scale;
};
std::optional<GameView> game_view() {
  HWND game = FindWindowW(L"UnrealWindow", nullptr);
  if (!game) return std::nullopt;
  RECT r{};
  GetWindowRect(game, &r);
  const GameArea a = game_area(r.left, r.top, r.right - r.left, r.bottom - r.top);
  return GameView{a, a.gh / 1440.0};
}

// Says what each visible layered window shows, by its rectangle (the notice line changes it): "shows
// running|idle NOTICE" for MAP's column in full or only its name line, "shows alone NOTICE" for the notice
// line alone where the column would stand, with the notice line under it being one of the texts given or none
// ("-"); "shows other X Y W H" for any other (the hill marker, a notice not given).
int shows(const std::string& map, const std::vector<std::string>& notices) {
  const auto view = game_view();
  if (!view) {
    std::puts("no game");
    return 2;
  }
  const auto folder = learned_over_shipped(std::filesystem::path(LEARNED_FOLDER), shipped_files());
  const Assets assets(*folder, view->scale);
  TimerModel model(map);
  struct Candidate {
    std::string what;
    HudImage image;
  };
  std::vector<Candidate> candidates;
  std::vector<std::optional<HudNotice>> under{std::nullopt};
  for (const std::string& n : notices) under.push_back(HudNotice{n, false});
  for (const auto& notice : under) {
    ComposeOptions options;
    options.scale = view->scale;
    options.assets = &assets;
    options.notice = notice ? &*notice : nullptr;
    const std::string text = notice ? notice->text : "-";
    for (const bool idle : {false, true}) {
      options.idle = idle;
      candidates.push_back({(idle ? "idle " : "running ") + text, compose(rows_for(model), map, options)});
    }
    if (notice) candidates.push_back({"alone " + text, compose_notice(*notice, options)});
  }
  std::vector<RECT> visible;
  EnumWindows(collect_visible, reinterpret_cast<LPARAM>(&visible));
  const GameArea& a = view->area;
  for (const RECT& r : visible) {
    const Candidate* found = nullptr;
    for (const Candidate& c : candidates)
      if (!found && r.left == a.gx + c.image.dx && r.top == a.gy + c.image.dy &&
          r.right - r.left == c.image.image.width && r.bottom - r.top == c.image.image.height)
        found = &c;
    if (found) {
      std::printf("shows %s\n", found->what.c_str());
    } else {
      std::printf("shows other %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
  }
  return 0;
}

// Prints the game area of the game's window and the rectangles the column (for MAP's items, or only its
// name line when idle) and the hill marker must have there.
int expect(const std::string& map, bool idle) {
  const auto view = game_view();
  if (!view) {
    std::puts("no game");
    return 2;
  }
  const GameArea& a = view->area;
  const double scale = view->scale;
  const auto folder = learned_over_shipped(std::filesystem::path(LEARNED_FOLDER), shipped_files());
  const Assets assets(*folder, scale);
  TimerModel model(map);
  ComposeOptions options;
  options.scale = scale;
  options.assets = &assets;
  options.idle = idle;
  const HudImage column = compose(rows_for(model), map, options);
  const HudImage hill = compose_hill("X", 1.0, scale, &assets);
  std::printf("game %d %d %d %d\n", a.gx, a.gy, a.gw, a.gh);
  std::printf("column %d %d %d %d\n", a.gx + column.dx, a.gy + column.dy, column.image.width,
              column.image.height);
  std::printf("hill %d %d %d %d\n", a.gx + hill.dx, a.gy + hill.dy, hill.image.width, hill.image.height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "windows") return windows();
    if (cmd == "expect" && argc > 3) return expect(argv[2], std::strcmp(argv[3], "idle") == 0);
    if (cmd == "shows" && argc > 2) return shows(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 3;
  }
  std::puts("usage: hud_probe windows | expect MAP running|idle | shows MAP [NOTICE...]");
  return 1;
}
