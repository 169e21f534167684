// The HUD frame against whatever the desktop reports: the bytes choose a few frames, each with a game
// window rectangle (or none), captures that fail or show simulated game screens or raw bytes, a time
// step and a few settings. Every frame must end normally or with an exception the frame's guard catches;
// every picture handed to a window must fit the game area's scale. Nothing may crash or hang.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/hud_frame.h"
#include "fuzz_input.h"
#include "gamesim/gamesim.h"
#include "support/windows.h"

using namespace quorvel;

namespace {

// Checks every picture and never fails: the frame's guard is what a failing window would reach.
struct CheckingWindow final : test_support::QuietWindow {
  void update(const RgbaImage& image, int, int) override {
    if (image.width <= 0 || image.height <= 0 || image.width > 4000 || image.height > 4000) std::abort();
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) std::abort();
  }
};

// What the desktop shows this frame.
struct FuzzScreen final : Screen {
  std::optional<GameWindow> window;
  bool fail = false;
  int scene = 0;  // 0 raw bytes, 1 a loading screen, 2 play with clock and banner
  int seconds = 0;
  std::string raw;
  std::optional<GameWindow> find_game_window() const override { return window; }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    if (fail || !window) throw CaptureError("capture: refused");
    if (right < left || bottom < top) throw CaptureError("capture: inverted rectangle");
    const GameArea a = game_area(*window);
    if (scene == 0) {
      RgbaImage out(right - left, bottom - top);
      for (std::size_t i = 0; i < out.pixels.size() && !raw.empty(); ++i)
        out.pixels[i] = static_cast<std::uint8_t>(raw[i % raw.size()]);
      return out;
    }
    sim::Frame f(a.gw, a.gh, PixelBox{left - a.gx, top - a.gy, right - a.gx, bottom - a.gy});
    if (scene == 1) {
      sim::draw_loading(f, sim::MAP_KEYS[static_cast<std::size_t>(seconds) % 4]);
    } else {
      f.backdrop(sim::Backdrop::scene, 1);
      sim::draw_clock(f, sim::standin_glyphs(), seconds);
      sim::draw_banner(f, "one_minute");
    }
    return std::move(f.image());
  }
};

const char* const ANCHOR_WORDS[] = {"weapon-right", " grenade-left ", "shield-above", "Weapon-Right", ""};
const char* const IDLE_WORDS[] = {"shrink", "hide", "full", " HIDE "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  double t = 1.0e6;
  // The words as a hand-edited file may hold them.
  const Json file{{"anchor", ANCHOR_WORDS[in.next(1) % 5]},
                  {"idle_mode", IDLE_WORDS[in.next(1) % 4]},
                  {"scrim_alpha", static_cast<int>(in.next(1))}};
  Settings cfg = parse_config(file.dump());
  TimerModel model("construct", [&t] { return t; });
  FuzzScreen screen;
  HudReading reading;
  AppState state;
  state.map_confirmed = in.next(1) % 2 == 0;
  HudParts hud = make_hud_parts(cfg, screen, sim::standin_hud_asset_folder(),
                                [] { return std::make_unique<CheckingWindow>(); });

  for (int frame = 0; frame < 6 && !in.done(); ++frame) {
    const std::uint32_t kind = in.next(1);
    if (kind % 8 == 0) {
      screen.window.reset();
    } else {
      // Rectangles from ordinary 16:9 game areas to anything 16 bits allow, anywhere on a wide desktop.
      const int x = static_cast<int>(in.next(2)) - 32768, y = static_cast<int>(in.next(2)) - 32768;
      int w = static_cast<int>(in.next(2)), h = static_cast<int>(in.next(2));
      if (kind % 8 == 1) w = 640 + w % 1920, h = w * 9 / 16;  // mostly plausible sizes, cheap to draw
      // Game areas the frame accepts but that take long to read are drawn at 720 instead; absurd ones
      // stay, for the frame to refuse.
      if (w >= MIN_WINDOW_W && h >= MIN_WINDOW_H && w < (1 << 16) && h < (1 << 16)) {
        const GameArea a = game_area(x, y, w, h);
        if (a.gw <= MAX_GAME_W && a.gh <= MAX_GAME_H && static_cast<long long>(a.gw) * a.gh > 3840LL * 2160)
          w = 1280, h = 720;
      }
      screen.window = GameWindow{nullptr, x, y, w, h};
    }
    screen.fail = (kind & 0x10) != 0;
    screen.scene = static_cast<int>((kind >> 5) % 3);
    screen.seconds = static_cast<int>(in.next(2) % 1000);
    if (screen.scene == 0) screen.raw.assign(reinterpret_cast<const char*>(data) + in.at, size - in.at);
    t += static_cast<double>(in.next(1)) / 16.0;
    try {
      render_hud(hud, reading, state, model, cfg, t);
    } catch (const std::exception&) {
      hud.win->show(false);  // what the frame's guard does
    }
  }
  return 0;
}
