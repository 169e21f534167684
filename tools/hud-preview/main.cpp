// hud-preview: draws the HUD for a situation and writes it as PNGs, so anyone can see what the overlay
// will look like without the game.
//
// hud-preview [--map KEY] [--time SECONDS] [--height PX] [--anchor NAME] [--sync STATE] [--idle]
//             [--phase P] [--scrim ALPHA] [--out DIR] [--assets DIR] [--backdrop] [--game]
//             [--notice TEXT | --notice-fault TEXT] [--notice-only]
//
// It builds a timer model on the map ("pit" by default); --time starts the match and sets its game time
// (without it the match is idle at game time 0); --height is the game area's height (scale = height /
// 1440). It writes column.png and, on a map with a hill rotation once the match has started, hill.png,
// and prints "column WxH at DX,DY" (and "hill ...") for each. --notice draws the notice line under the
// column in the HUD's blue, --notice-fault in amber; with --notice-only the column is hidden and the
// notice stands alone in its place, as the overlay draws it then. --backdrop also writes scene.png (and
// hill_scene.png): each image over a stand-in game scene, placed as the overlay would place it, blended
// as Windows blends a layered window. --game takes the fake game's match (its scene and its clock at the
// game time) as the backdrop instead and also writes game.png, the game area from its top down to its
// clock, across the column and the clock.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_folder.h"
#include "display/hud/hud_assets.h"
#include "display/hud/hud_compose.h"
#include "gamesim/gamesim.h"
#include "image/blur.h"
#include "image/composite.h"
#include "image/png.h"
#include "timer/hill.h"
#include "timer/timer_model.h"
#include "vision/clock_reader.h"
#include "vision/game_window.h"

namespace {

using namespace quorvel;

constexpr const char* USAGE =
    "usage: hud-preview [--map KEY] [--time SECONDS] [--height PX] [--anchor NAME] [--sync STATE] [--idle]\n"
    "                   [--phase P] [--scrim ALPHA] [--out DIR] [--assets DIR] [--backdrop] [--game]\n"
    "                   [--notice TEXT | --notice-fault TEXT] [--notice-only]\n";

// The fake game's match scene (tests/wine/fake_game draws its match over this backdrop and seed).
constexpr sim::Backdrop GAME_BACKDROP = sim::Backdrop::scene;
constexpr std::uint32_t GAME_SEED = 7;

struct Options {
  std::string map = "pit";
  std::optional<double> time;
  double height = REF_H;
  std::string anchor = "weapon-right";
  SyncState sync = SyncState::synced;
  bool idle = false;
  double phase = 0;
  double scrim = 0;
  std::filesystem::path out = ".";
#ifdef QUORVEL_GENERATED_ASSETS
  std::filesystem::path assets = QUORVEL_GENERATED_ASSETS;
#else
  std::filesystem::path assets = "overlay_assets";
#endif
  bool backdrop = false;
  bool game = false;
  std::optional<HudNotice> notice;
  bool notice_only = false;
};

std::optional<double> number(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    auto numeric = [&](double& target, double lo, double hi) {
      const auto v = value();
      const auto n = v ? number(*v) : std::nullopt;
      if (!n || *n < lo || *n > hi) return false;
      target = *n;
      return true;
    };
    if (arg == "--idle") {
      o.idle = true;
    } else if (arg == "--backdrop") {
      o.backdrop = true;
    } else if (arg == "--game") {
      o.backdrop = o.game = true;
    } else if (arg == "--notice-only") {
      o.notice_only = true;
    } else if (arg == "--notice" || arg == "--notice-fault") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.notice = HudNotice{std::string(*v), arg == "--notice-fault"};
    } else if (arg == "--map" || arg == "--anchor" || arg == "--sync" || arg == "--out" ||
               arg == "--assets") {
      const auto v = value();
      if (!v) return std::nullopt;
      if (arg == "--map") o.map = *v;
      if (arg == "--anchor") o.anchor = *v;
      if (arg == "--sync") {
        const std::optional<SyncState> sync = sync_state_named(*v);
        if (!sync) return std::nullopt;
        o.sync = *sync;
      }
      if (arg == "--out") o.out = std::string(*v);
      if (arg == "--assets") o.assets = std::string(*v);
    } else if (arg == "--time") {
      double t = 0;
      if (!numeric(t, 0, MATCH_LENGTH * 10)) return std::nullopt;
      o.time = t;
    } else if (arg == "--height") {
      if (!numeric(o.height, 90, 8640)) return std::nullopt;
    } else if (arg == "--phase") {
      if (!numeric(o.phase, 0, 1) || o.phase >= 1) return std::nullopt;
    } else if (arg == "--scrim") {
      if (!numeric(o.scrim, 0, 255)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (o.notice_only && !o.notice) return std::nullopt;
  return o;
}

// A stand-in game scene the size of the game area: hazy sky over a darker ground, with a few soft shapes,
// so the HUD's shadow and alpha show as they would over the game.
RgbaImage scene(int w, int h) {
  RgbaImage img(w, h);
  for (int y = 0; y < h; ++y) {
    const double t = static_cast<double>(y) / h;
    const bool ground = t > 0.58;
    for (int x = 0; x < w; ++x) {
      const double n = std::sin(x * 0.013 + y * 0.007) * 9 + std::sin(x * 0.051 - y * 0.033) * 5;
      const double r = ground ? 78 - 30 * (t - 0.58) + n : 98 + 50 * t + n;
      const double g = ground ? 74 - 28 * (t - 0.58) + n : 112 + 40 * t + n;
      const double b = ground ? 60 - 20 * (t - 0.58) + n : 128 + 24 * t + n;
      img.set(x, y,
              {static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0)),
               static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0)),
               static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0)), 255});
    }
  }
  return img;
}

void write(const std::filesystem::path& path, const RgbaImage& image) {
  if (!write_png(path, image)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) {
    std::cerr << USAGE;
    return 2;
  }
  const Options& o = *parsed;
  try {
    double now = 0;
    TimerModel model(o.map, [&now] { return now; });
    if (o.time) {
      model.start();
      now = *o.time;
    }
    const double scale = o.height / REF_H;
    const auto folder = AssetFolder::directory(o.assets);
    const Assets assets(*folder, scale);

    ComposeOptions c;
    c.sync_state = o.sync;
    c.scale = scale;
    c.assets = &assets;
    c.anchor = o.anchor;
    c.scrim_alpha = o.scrim;
    c.phase = o.phase;
    c.idle = o.idle;
    c.notice = o.notice ? &*o.notice : nullptr;
    const HudImage column =
        o.notice_only ? compose_notice(*o.notice, c) : compose(rows_for(model), model.map_id(), c);
    std::filesystem::create_directories(o.out);
    write(o.out / "column.png", column.image);
    std::cout << "column " << column.image.width << "x" << column.image.height << " at " << column.dx << ","
              << column.dy << "\n";

    std::optional<HudImage> hill;
    if (const auto view = hill_view(model, HillMode::always, std::nullopt)) {
      hill = compose_hill(view->first, view->second, scale, &assets);
      write(o.out / "hill.png", hill->image);
      std::cout << "hill " << hill->image.width << "x" << hill->image.height << " at " << hill->dx << ","
                << hill->dy << "\n";
    }

    if (o.backdrop) {
      const int gw = static_cast<int>(round_to_even(REF_W * scale)),
                gh = static_cast<int>(round_to_even(o.height));
      const int pad = static_cast<int>(round_to_even(24 * scale));
      // The game's picture: the stand-in scene, or the fake game's match with its clock.
      RgbaImage backdrop;
      if (o.game) {
        sim::Frame frame(gw, gh);
        frame.backdrop(GAME_BACKDROP, GAME_SEED);
        sim::draw_clock(frame, sim::load_glyphs(*folder), static_cast<int>(std::ceil(model.clock_left())));
        backdrop = std::move(frame.image());
      } else {
        backdrop = scene(gw, gh);
      }
      // Each picture over the game, cropped around it with a little room.
      auto write_scene = [&](const HudImage& hud, const char* name) {
        RgbaImage game = backdrop;
        alpha_composite(game, hud.image, hud.dx, hud.dy);
        write(o.out / name, crop(game, std::max(0, hud.dx - pad), std::max(0, hud.dy - pad),
                                 std::min(gw, hud.dx + hud.image.width + pad),
                                 std::min(gh, hud.dy + hud.image.height + pad)));
      };
      write_scene(column, "scene.png");
      if (hill) write_scene(*hill, "hill_scene.png");
      if (o.game) {
        RgbaImage game = backdrop;
        // The column only: the hill marker shows only in King of the Hill, which --game does not play.
        alpha_composite(game, column.image, column.dx, column.dy);
        // From the top of the game area down to its clock, across the column and the clock.
        const PixelBox clock = capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC);
        write(o.out / "game.png",
              crop(game, std::max(0, std::min(column.dx, clock.left) - pad), 0,
                   std::min(gw, std::max(column.dx + column.image.width, clock.right) + pad),
                   std::min(gh, clock.bottom + pad)));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "hud-preview: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
