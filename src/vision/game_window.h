#pragma once
// Where the game draws: its top-level window, the 16:9 picture inside it, and the boxes of fractions of
// that picture that every screen reader examines. All positions are signed desktop pixels.

#include <cstdint>

namespace quorvel {

inline constexpr const char* GAME_WINDOW_CLASS = "UnrealWindow";
inline constexpr int MIN_WINDOW_W = 640;
inline constexpr int MIN_WINDOW_H = 360;
inline constexpr int PARKED_LIMIT = -30000;
inline constexpr double TARGET_ASPECT = 1.7777777777777777;
inline constexpr double ASPECT_TOLERANCE = 0.001;

// The game's window as find_game_window reports it; handle is an opaque HWND.
struct GameWindow {
  void* handle = nullptr;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const GameWindow&, const GameWindow&) = default;
};

// The rendered game picture inside the window.
struct GameArea {
  int gx = 0;
  int gy = 0;
  int gw = 0;
  int gh = 0;
  friend bool operator==(const GameArea&, const GameArea&) = default;
};

// (left, top, right, bottom) as fractions of a width and a height.
struct FracBox {
  double f0 = 0;
  double f1 = 0;
  double f2 = 0;
  double f3 = 0;
};

// An integer box: left and top included, right and bottom excluded.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Rounds to the nearest integer, halves to the even neighbour (580.5 gives 580).
std::int64_t round_half_even(double value);
// A size scaled by k: the larger of 1 and the rounded product, halves to even.
int scaled_length(int length, double k);

// A window rectangle fit to draw over: not parked off-screen, at least 640 x 360.
bool plausible(int x, int y, int w, int h);
// The 16:9 picture the game renders inside a window rectangle (pillarboxed or letterboxed).
GameArea game_area(int x, int y, int w, int h);
inline GameArea game_area(const GameWindow& win) {
  return game_area(win.x, win.y, win.w, win.h);
}

// The pixel box of a fraction box inside an image or area of w x h: each product truncated.
PixelBox fraction_box(const FracBox& box, int w, int h);
// The desktop rectangle to capture for a fraction box of the game area: truncated products plus gx, gy.
PixelBox capture_box(const GameArea& area, const FracBox& box);
// A box given on the whole game area re-expressed for an image that shows only `region` of it.
FracBox relative_to(const FracBox& box, const FracBox& region);

}  // namespace quorvel
