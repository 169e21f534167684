#pragma once
// The strip face: the small draggable panel of the `strip` style, reduced to what can be decided without a
// window — its colours, the sizes at a scale, the texts and colours of every label for one frame, where
// each label sits, where the panel goes on the screen and how its background is drawn. The Win32 window
// (strip_win32.cpp) only shows what these functions decide.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/box.h"
#include "settings/config.h"
#include "timer/timer_model.h"

namespace quorvel {

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t OV_BG = 0x0b0b14;
inline constexpr std::uint32_t OV_DIM = 0x6b6b88;
inline constexpr std::uint32_t OV_WHITE = 0xffffff;
inline constexpr std::uint32_t OV_AMBER = 0xf59e0b;

// The number of item columns that are built.
inline constexpr std::size_t MAX_ITEMS_SHOWN = 3;

// "#rrggbb" as 0xRRGGBB; the fallback for anything else.
std::uint32_t parse_colour(std::string_view hex, std::uint32_t fallback = OV_WHITE);

// Font sizes (points) and gaps (pixels) at a scale: each the larger of a floor and base × scale, truncated.
struct StripMetrics {
  int clock_pt = 15;
  int value_pt = 14;
  int name_pt = 8;
  int tiny_pt = 7;
  int pad_x = 7;
  int pad_y = 4;
  int clock_gap = 10;
  int column_gap = 9;
  int status_gap = 3;
};
StripMetrics strip_metrics(double scale);
// The scale setting as the face uses it: 1.0 when zero or not a number, at most 2.5.
double strip_scale(const Settings& cfg);

struct FaceText {
  std::string text;
  std::uint32_t colour = OV_WHITE;
  bool operator==(const FaceText&) const = default;
};

struct FaceColumnText {
  FaceText name;
  FaceText value;
  FaceText note{"", OV_DIM};
  bool operator==(const FaceColumnText&) const = default;
};

// Everything the strip shows in one frame. `cols` holds one entry per shown column (at most
// MAX_ITEMS_SHOWN); an empty status text takes the status label out of the layout.
struct StripFace {
  FaceText map;
  FaceText clock{"15:00", OV_WHITE};
  std::vector<FaceColumnText> cols;
  FaceText status{"", OV_DIM};
  bool operator==(const StripFace&) const = default;
};

// The map label, the clock and the item columns for a snapshot of the model (the status line is the
// frame's). The clock is amber once the match has started and at most 60 s are left; a value is amber
// while not up and at most WARN_AT from coming up.
StripFace strip_face(const ModelSnapshot& snap, const Catalogue& catalogue = MAPS());

// Which font a label uses. `count` is not a font: it closes the list, so a table indexed by FaceFont
// (FACE_FONT_COUNT long) and filled from face_font grows with the list.
enum class FaceFont { clock, value, name, note, status, count };
inline constexpr std::size_t FACE_FONT_COUNT = static_cast<std::size_t>(FaceFont::count);

struct FontSpec {
  int points = 0;
  bool bold = false;
  bool operator==(const FontSpec&) const = default;
};
// The size and weight of each font of the face at these metrics: clock, value and name bold, notes tiny
// bold, the status line tiny regular.
FontSpec face_font(FaceFont font, const StripMetrics& metrics);
using MeasureText = std::function<TextSize(FaceFont, std::string_view)>;

struct ColumnBoxes {
  Box name;
  Box value;
  Box note;
};

// Where every label sits inside the window, and the window's natural size. The header holds the map on
// the left and the clock on the right; the columns share the spare width evenly, each label centred in its
// column; the status line spans the panel below them.
struct StripLayout {
  int width = 0;
  int height = 0;
  Box map;
  Box clock;
  std::array<ColumnBoxes, MAX_ITEMS_SHOWN> cols{};
  Box status;
  bool status_shown = false;
};
StripLayout layout_strip(const StripFace& face, const StripMetrics& metrics, const MeasureText& measure);

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// A desktop rectangle in pixels: left and top included, right and bottom excluded.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where the panel's top-left corner goes for the position, x and y settings, a window of width w whose
// preset positions are measured on `area` (the work area of the game's monitor, or of the primary one).
// Position::custom uses x and y as they stand (negative allowed); the other positions sit 12 px below the
// area's top and never closer than 12 px to its left edge.
ScreenPoint overlay_position(const Settings& cfg, int w, const ScreenRect& area);

// Where a w x h window meant to go at `at` goes so a player can see all of it: moved as little as
// possible into `work` (the work area of the monitor nearest to it), so a position saved on a monitor
// that is gone comes back. A window larger than the area keeps to its left or top edge.
ScreenPoint keep_on_screen(ScreenPoint at, int w, int h, const ScreenRect& work);

// How the background is drawn: "none" keys out OV_BG at full opacity, "solid" is opaque, "dim" and any
// other value use the opacity setting.
struct BackgroundPlan {
  bool colour_key = false;
  double alpha = 1.0;
  bool operator==(const BackgroundPlan&) const = default;
};
BackgroundPlan overlay_background(std::string_view mode, double opacity);

}  // namespace quorvel
