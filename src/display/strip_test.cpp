/*
 * Checks how the strip gets its sizes, texts, layout, position and background, without opening a
 * window. A fake clock drives the timer model, and strip_face turns its snapshots into texts and
 * colours. The layout tests fill a StripFace by hand and measure it with fixed_measure, so the
 * expected boxes are plain arithmetic that depends on no installed font. Placement gets its
 * monitors as plain rectangles, which lets the cases cover screens the test machine does not have.
 */
#include "display/strip.h"

#include <gtest/gtest.h>

#include "support/settings_with.h"

#include "support/fake_clock.h"

namespace quorvel {

// gtest finds this printer by argument-dependent lookup, so it has to stay in FaceText's
// namespace, outside the anonymous one. The stream goes back to decimal because later numbers in
// the same failure message share it.
void PrintTo(const FaceText& t, std::ostream* os) {
  *os << '"' << t.text << "\" #" << std::hex << t.colour << std::dec;
}

namespace {

// Products are cut, not rounded: at 2.5 the clock's 15 gives 37.5 and so 37. At 0.6 the name
// font's 8 would give 4, and its floor lifts it to 6. The 0.1 row shows the floor of all nine
// sizes.
TEST(StripMetrics, SizesFollowTheScaleWithFloors) {
  struct Case {
    double scale;
    StripMetrics want;
  };
  static const Case cases[] = {
      {1.0, {15, 14, 8, 7, 7, 4, 10, 9, 3}},
      {0.6, {9, 8, 6, 6, 4, 2, 6, 5, 1}},
      {2.5, {37, 35, 20, 17, 17, 10, 25, 22, 7}},
      {0.1, {8, 8, 6, 6, 2, 2, 6, 4, 1}},
  };
  for (const Case& c : cases) {
    StripMetrics m = strip_metrics(c.scale);
    // Arrays let gtest print all nine numbers when a case fails.
    EXPECT_EQ((std::array{m.clock_pt, m.value_pt, m.name_pt, m.tiny_pt, m.pad_x, m.pad_y, m.clock_gap,
                          m.column_gap, m.status_gap}),
              (std::array{c.want.clock_pt, c.want.value_pt, c.want.name_pt, c.want.tiny_pt, c.want.pad_x,
                          c.want.pad_y, c.want.clock_gap, c.want.column_gap, c.want.status_gap}))
        << "scale " << c.scale;
  }
}

// Zero and text that is not a number both end up as 1.0, so a bad setting cannot shrink the strip
// to its floors.
TEST(StripMetrics, ScaleSettingZeroOrMissingMeansOne) {
  Settings s = DEFAULT_SETTINGS();
  EXPECT_EQ(strip_scale(s), 1.0);
  s.scale = 0;
  EXPECT_EQ(strip_scale(s), 1.0);
  EXPECT_EQ(strip_scale(test_support::settings_with({{"scale", "fat"}})), 1.0);
  s.scale = 2.0;
  EXPECT_EQ(strip_scale(s), 2.0);
}

TEST(StripMetrics, EveryFaceFontHasItsSizeAndWeight) {
  const StripMetrics m = strip_metrics(0.6);
  // Rows are matched to fonts by the numeric value of FaceFont, so reordering that enum means
  // reordering this table.
  const FontSpec want[FACE_FONT_COUNT] = {{9, true}, {8, true}, {6, true}, {6, true}, {6, false}};
  for (std::size_t i = 0; i < FACE_FONT_COUNT; ++i) {
    EXPECT_EQ(face_font(static_cast<FaceFont>(i), m), want[i]) << i;
  }
}

TEST(StripFace, IdleMapShowsFullClockAndWhiteCountdowns) {
  test_support::FakeClock clock;
  TimerModel model("pit", clock.fn());
  StripFace face = strip_face(model.snapshot());
  EXPECT_EQ(face.map, (FaceText{"THE PIT", OV_WHITE}));
  EXPECT_EQ(face.clock, (FaceText{"15:00", OV_WHITE}));
  ASSERT_EQ(face.cols.size(), 3u);
  EXPECT_EQ(face.cols[0].name, (FaceText{"SNIPER", 0x00e5ff}));
  EXPECT_EQ(face.cols[2].name, (FaceText{"CUSTOM", 0xe8ff00}));
  for (const auto& col : face.cols) EXPECT_EQ(col.note, (FaceText{"", OV_DIM}));
}

// The countdown rounds up: at 132.99 s there are 20.01 s left, shown as 0:21, and at 152.5 s the
// last half second still reads 0:01. Once the sniper is up, the value takes the item's own colour
// in place of white or amber.
TEST(StripFace, ColoursAtTheWarningEdges) {
  test_support::FakeClock clock;
  TimerModel model("narrows", clock.fn());
  ASSERT_EQ(strip_face(model.snapshot()).cols.size(), 2u);
  model.start();
  // The sniper comes up 153 s in: 20 s before that the value turns amber, 20.001 s before it is white.
  struct Case {
    double at;
    std::string value;
    std::uint32_t colour;
  };
  static const Case cases[] = {
      {132.99, "0:21", OV_WHITE},
      {133.0, "0:20", OV_AMBER},
      {152.5, "0:01", OV_AMBER},
  };
  // Taken after start(), so each `at` counts from the start of the match; setting the clock from
  // t0 keeps the rows independent of each other.
  double t0 = clock.t;
  for (const Case& c : cases) {
    clock.t = t0 + c.at;
    StripFace face = strip_face(model.snapshot());
    EXPECT_EQ(face.cols[0].value, (FaceText{c.value, c.colour})) << "at " << c.at;
  }
  clock.t = t0 + 153.5;
  EXPECT_EQ(strip_face(model.snapshot()).cols[0].value, (FaceText{"UP", 0x00e5ff}));
}

// A match lasts 900 s, so 839.5 s leaves 60.5 s and stays white, while 840 s leaves exactly 60 s
// and is already amber.
TEST(StripFace, ClockTurnsAmberInTheLastMinuteOfAStartedMatch) {
  test_support::FakeClock clock;
  TimerModel model("pit", clock.fn());
  model.start();
  double t0 = clock.t;
  clock.t = t0 + 839.5;
  EXPECT_EQ(strip_face(model.snapshot()).clock.colour, OV_WHITE);
  clock.t = t0 + 840.0;
  EXPECT_EQ(strip_face(model.snapshot()).clock, (FaceText{"1:00", OV_AMBER}));
}

// Every character is 10 px wide; lines are 10 px high except the clock and value fonts (20 px).
TextSize fixed_measure(FaceFont font, std::string_view text) {
  int h = (font == FaceFont::clock || font == FaceFont::value) ? 20 : 10;
  return {static_cast<int>(text.size()) * 10, h};
}

TEST(StripLayout, ColumnsShareTheSpareWidthEvenly) {
  StripFace face;
  face.map = {"THE PIT"};
  face.clock = {"15:00"};
  face.status = {"F2 start   F5 map   right-click = menu", OV_DIM};
  // The notes are empty, yet fixed_measure still gives them a 10 px line, so a column is 10 + 20 +
  // 10 = 40 px high.
  for (const char* name : {"SNIPER", "ROCKETS", "CUSTOM"}) face.cols.push_back({{name}, {"2:33"}, {""}});
  StripMetrics m = strip_metrics(1.0);
  // The columns alone need 60 + 70 + 60 px plus two 9 px gaps, 208 in all, so the 380 px status
  // line leaves spare width to share out.
  StripLayout lay = layout_strip(face, m, fixed_measure);
  // The status line (380 px) is the widest row; each column gets a third of what the gaps leave.
  EXPECT_EQ(lay.width, 380 + 14);
  ASSERT_TRUE(lay.status_shown);
  EXPECT_EQ(lay.status, (Box{7, 4 + 20 + 40 + 3, 380, 10}));
  EXPECT_EQ(lay.height, 4 + 20 + 40 + 3 + 10 + 4);
  int left = 7;
  int widths[3] = {};
  // `left` carries the right edge of the previous name box, so the check fails if two names
  // overlap.
  for (int i = 0; i < 3; ++i) {
    const ColumnBoxes& c = lay.cols[static_cast<std::size_t>(i)];
    EXPECT_GE(c.name.x, left) << "column " << i;
    widths[i] = c.value.w;
    left = c.name.x + c.name.w;
  }
  // The clock ends at the right edge of the content, whichever row set the width.
  EXPECT_EQ(lay.clock.x + lay.clock.w, 7 + 380);
  // Columns are centred in equal shares: the value labels (same width) are equally spaced.
  EXPECT_EQ(lay.cols[1].value.x - lay.cols[0].value.x, lay.cols[2].value.x - lay.cols[1].value.x);
  EXPECT_EQ(widths[0], 40);
}

// Without status text both its 10 px line and the 3 px gap above it drop out of the height. The
// columns are the widest row here, so no width is spare and the last name ends exactly at the
// right padding.
TEST(StripLayout, TwoItemsMakeANarrowerPanelAndNoStatusLineWhenEmpty) {
  StripFace face;
  face.map = {"NARROWS"};
  face.clock = {"15:00"};
  for (const char* name : {"SNIPER", "ROCKETS"}) face.cols.push_back({{name}, {"2:33"}, {""}});
  StripLayout lay = layout_strip(face, strip_metrics(1.0), fixed_measure);
  EXPECT_FALSE(lay.status_shown);
  // Header: 70 + 10 + 50 = 130; columns: 60 + 9 + 70 = 139.
  EXPECT_EQ(lay.width, 139 + 14);
  EXPECT_EQ(lay.height, 4 + 20 + 40 + 4);
  EXPECT_EQ(lay.cols[1].name.x + lay.cols[1].name.w, 7 + 139);
}

// Presets keep 12 px from the edges: top-right gives 2560 - 300 - 12 = 2248. A strip too wide for
// the screen starts at the left margin instead of going negative. An unknown position name is
// centred, (1000 - 300) / 2 = 350. Custom coordinates may be negative, for a monitor left of the
// primary; a missing or non-numeric one becomes 40 and a huge one stops at 32767.
TEST(StripPlacement, PositionsKeepTheMargin) {
  struct Case {
    Json cfg;
    int w;
    int sw;
    ScreenPoint want;
  };
  static const Case cases[] = {
      {{{"position", "top-left"}}, 300, 2560, {12, 12}},
      {{{"position", "top-right"}}, 300, 2560, {2248, 12}},
      {{{"position", "top-right"}}, 3000, 2560, {12, 12}},
      {{{"position", "top-centre"}}, 301, 2560, {1129, 12}},
      {{{"position", "top-centre"}}, 3000, 2560, {12, 12}},
      {{{"position", "sideways"}}, 300, 1000, {350, 12}},
      {{{"position", "custom"}, {"x", -1500}, {"y", 200}}, 300, 2560, {-1500, 200}},
      {{{"position", "custom"}}, 300, 2560, {40, 40}},
      {{{"position", "custom"}, {"x", "oops"}, {"y", 1e300}}, 300, 2560, {40, 32767}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overlay_position(test_support::settings_with(c.cfg), c.w, {0, 0, c.sw, 1080}), c.want)
        << c.cfg.dump() << " w=" << c.w;
  }
}

// Presets are offsets from the area's own edges: centred is -1920 + (1920 - 300) / 2 = -1110. A
// custom position is in screen coordinates already, so the area does not shift it.
TEST(StripPlacement, PresetsGoOnTheGivenMonitorsWorkArea) {
  // A monitor left of the primary one, its taskbar on top.
  const ScreenRect left{-1920, 40, 0, 1080};
  EXPECT_EQ(overlay_position(test_support::settings_with({{"position", "top-left"}}), 300, left),
            (ScreenPoint{-1908, 52}));
  EXPECT_EQ(overlay_position(test_support::settings_with({{"position", "top-right"}}), 300, left),
            (ScreenPoint{-312, 52}));
  EXPECT_EQ(overlay_position(test_support::settings_with({{"position", "top-centre"}}), 300, left),
            (ScreenPoint{-1110, 52}));
  EXPECT_EQ(
      overlay_position(test_support::settings_with({{"position", "custom"}, {"x", 5}, {"y", 6}}), 300, left),
      (ScreenPoint{5, 6}));
}

// The corner is limited to the far edge less the window's size, 2560 - 300 = 2260 across and 1400
// - 80 = 1320 down. The near edge wins when both limits cannot hold, which is why an oversized
// window lands on the area's top-left.
TEST(StripPlacement, KeepOnScreenBringsTheWholeWindowIntoTheWorkArea) {
  struct Case {
    ScreenPoint at;
    int w, h;
    ScreenRect work;
    ScreenPoint want;
  };
  const ScreenRect primary{0, 0, 2560, 1400};  // a 1440-high monitor with a 40 px taskbar below
  static const Case cases[] = {
      {{40, 40}, 300, 80, primary, {40, 40}},          // already inside: untouched
      {{10000, 40}, 300, 80, primary, {2260, 40}},     // saved on a monitor that is gone, to the right
      {{-3000, -500}, 300, 80, primary, {0, 0}},       // gone, up and to the left
      {{2400, 1380}, 300, 80, primary, {2260, 1320}},  // half over the edge and the taskbar
      {{-1500, 200}, 300, 80, {-1920, 0, 0, 1080}, {-1500, 200}},  // on a monitor left of the primary
      {{100, 100}, 3000, 2000, primary, {0, 0}},                   // larger than the area: its top-left shows
      {{-32767, 32767}, 300, 80, {1920, 0, 3840, 1040}, {1920, 960}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keep_on_screen(c.at, c.w, c.h, c.work), c.want) << c.at.x << "," << c.at.y;
  }
}

// "none" asks for the colour key and, like "solid", ignores the opacity. An unknown mode such as
// "glass" is treated like "dim" and uses it. A colour that cannot be parsed yields the caller's
// fallback.
TEST(StripBackground, ModesAndUnknownValues) {
  EXPECT_EQ(overlay_background("none", 0.5), (BackgroundPlan{true, 1.0}));
  EXPECT_EQ(overlay_background("solid", 0.5), (BackgroundPlan{false, 1.0}));
  EXPECT_EQ(overlay_background("dim", 0.5), (BackgroundPlan{false, 0.5}));
  EXPECT_EQ(overlay_background("glass", 0.85), (BackgroundPlan{false, 0.85}));
  EXPECT_EQ(parse_colour("#0b0b14"), OV_BG);
  EXPECT_EQ(parse_colour("teal", 7u), 7u);
}

}  // namespace
}  // namespace quorvel
