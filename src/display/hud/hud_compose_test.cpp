#include "display/hud/hud_compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "display/strip.h"
#include "support/hud_test_fixtures.h"
#include "vision/clock_reader.h"

namespace quorvel {
namespace {

const Assets& assets_at(double scale) {
  static const MemoryAssetFolder folder = test_support::stand_in_folder();
  static std::map<double, std::unique_ptr<Assets>> sets;
  auto& slot = sets[scale];
  if (!slot) slot = std::make_unique<Assets>(folder, scale);
  return *slot;
}

std::vector<HudRow> rows(int n) {
  static const HudRow sample[] = {{"sniper", "2:15", 0.4, false, false},
                                  {"rockets", "0:12", 0.9, false, true},
                                  {"camo", "UP", 1.0, true, false}};
  return {sample, sample + n};
}

ModelSnapshot snapshot_of(std::vector<std::pair<double, double>> rem_span, std::vector<bool> up = {}) {
  ModelSnapshot s;
  for (std::size_t i = 0; i < rem_span.size(); ++i) {
    ItemState item;
    item.def.key = "item" + std::to_string(i);
    s.items.push_back(item);
    ItemView v;
    v.rem = rem_span[i].first;
    v.span = rem_span[i].second;
    v.up = i < up.size() && up[i];
    s.views.push_back(v);
  }
  return s;
}

TEST(RowsFor, ValuesFillsAndWarnings) {
  static const struct {
    double rem, span;
    bool up;
    const char* value;
    double fill;
    bool warn;
  } cases[] = {
      {134.2, 180, false, "2:15", 1 - 134.2 / 180, false},
      {134.0005, 180, false, "2:14", 1 - 134.0005 / 180, false},
      {20.0, 180, false, "0:20", 1 - 20.0 / 180, true},
      {20.01, 180, false, "0:21", 1 - 20.01 / 180, false},
      {5, 180, false, "0:05", 1 - 5.0 / 180, true},
      {30, 153, false, "0:30", 0.8039215686, false},
      {0.5, 0, false, "0:01", 0.5, true},  // a span of 0 counts as 1
      {-3, 60, false, "0:00", 1.0, true},  // never below zero
      {400, 120, false, "6:40", 0.0, false},
      {12, 120, true, "UP", 1.0, false},  // up: no warning even when close
  };
  for (const auto& c : cases) {
    const std::vector<HudRow> r = rows_for(snapshot_of({{c.rem, c.span}}, {c.up}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value, c.value) << c.rem;
    EXPECT_NEAR(r[0].fill, c.fill, 1e-9) << c.rem;
    EXPECT_EQ(r[0].warn, c.warn) << c.rem;
    EXPECT_EQ(r[0].up, c.up) << c.rem;
    EXPECT_EQ(r[0].key, "item0");
  }
}

TEST(RowsFor, FollowsTheModelsItemOrder) {
  double now = 1000;
  TimerModel model("pit", [&] { return now; });
  const std::vector<HudRow> r = rows_for(model);
  const std::vector<ItemState> items = model.items();
  ASSERT_EQ(r.size(), items.size());
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].key, items[i].def.key);
}

TEST(Compose, SizesAndPlacements) {
  static const struct {
    double scale;
    const char* anchor;
    int rows;
    bool tilt;
    int w, h, dx, dy;
  } cases[] = {
      {1.0, "weapon-right", 3, true, 203, 248, 2366, 46}, {1.0, "weapon-right", 2, true, 197, 196, 2369, 49},
      {1.0, "weapon-right", 0, true, 197, 104, 2369, 49}, {0.75, "weapon-right", 3, true, 153, 186, 1774, 33},
      {1.0, "grenade-left", 2, true, 194, 196, -13, 55},  {1.0, "weapon-right", 3, false, 163, 208, 2386, 66},
  };
  for (const auto& c : cases) {
    ComposeOptions o;
    o.scale = c.scale;
    o.assets = &assets_at(c.scale);
    o.anchor = c.anchor;
    o.tilt = c.tilt;
    const HudImage out = compose(rows(c.rows), "pit", o);
    EXPECT_EQ(out.image.width, c.w) << c.anchor << " " << c.scale << " rows " << c.rows;
    EXPECT_EQ(out.image.height, c.h) << c.anchor << " " << c.scale << " rows " << c.rows;
    EXPECT_EQ(out.dx, c.dx) << c.anchor << " " << c.scale << " rows " << c.rows;
    EXPECT_EQ(out.dy, c.dy) << c.anchor << " " << c.scale << " rows " << c.rows;
  }
}

TEST(Compose, IdleAndTheDotMapDropTheRows) {
  ComposeOptions o;
  o.assets = &assets_at(1.0);
  o.idle = true;
  const HudImage idle = compose(rows(3), "pit", o);
  EXPECT_EQ(idle.image.width, 197);
  EXPECT_EQ(idle.image.height, 104);
  o.idle = false;
  const HudImage dot = compose(rows(3), DOT, o);
  EXPECT_EQ(dot.image.height, 104);
  EXPECT_EQ(dot.dx, 2369);
}

TEST(Compose, ShieldAboveIsOneUntiltedLine) {
  for (bool tilt : {true, false}) {
    ComposeOptions o;
    o.assets = &assets_at(1.0);
    o.anchor = "shield-above";
    o.tilt = tilt;
    const HudImage out = compose(rows(3), "guardian", o);
    EXPECT_EQ(out.image.width, 728);
    EXPECT_EQ(out.image.height, 30 + 8 + 24);
    EXPECT_EQ(out.dx, 941);
    EXPECT_EQ(out.dy, 32);
  }
}

TEST(Compose, RejectsUnknownAnchorsAndSyncStates) {
  ComposeOptions o;
  o.assets = &assets_at(1.0);
  o.anchor = "top-left";
  EXPECT_THROW(compose(rows(1), "pit", o), std::invalid_argument);
  EXPECT_EQ(sync_state_named("synced"), SyncState::synced);
  EXPECT_EQ(sync_state_named("none"), SyncState::none);
  EXPECT_EQ(sync_state_named("lost"), std::nullopt);
}

// Untilted column at scale 1 with one row: the bar's first row of pixels lies at
// y0 + pitch + glyph height + 5 and runs from the icon's left edge (or the left padding) to right_x - 1.
struct BarProbe {
  static constexpr int y0 = 12, right_x = 14 + 135, pitch = 46, gh = 30;
  static constexpr int by = y0 + pitch + gh + 5;
};

Rgba bar_pixel(const HudRow& row, double phase, int x = BarProbe::right_x - 2) {
  ComposeOptions o;
  o.assets = &assets_at(1.0);
  o.tilt = false;
  o.phase = phase;
  const HudImage out = compose({row}, "pit", o);
  return out.image.at(x, BarProbe::by + 1);
}

TEST(Compose, RowColoursUpBeatsWarnAndTheFlashDimsTheSecondHalf) {
  const HudRow counting{"sniper", "2:15", 1.0, false, false};
  const HudRow warning{"sniper", "0:12", 1.0, false, true};
  const HudRow up_and_warn{"sniper", "UP", 1.0, true, true};
  EXPECT_EQ(bar_pixel(counting, 0.0), (Rgba{147, 197, 239, 255}));
  EXPECT_EQ(bar_pixel(up_and_warn, 0.7), (Rgba{255, 255, 255, 255}));
  for (double phase : {0.0, 0.25, 0.4999})
    EXPECT_EQ(bar_pixel(warning, phase), (Rgba{255, 186, 90, 255})) << phase;
  for (double phase : {0.5, 0.75, 0.9999}) {
    // Alpha 120 over the black shadow: darker, less than opaque, still the warning hue.
    const Rgba p = bar_pixel(warning, phase);
    EXPECT_LT(p.a, 255) << phase;
    EXPECT_GE(p.a, 120) << phase;
    EXPECT_GT(p.r, p.g) << phase;
    EXPECT_GT(p.g, p.b) << phase;
    EXPECT_LT(p.r, 255) << phase;
  }
}

TEST(Compose, BarFillGrowsFromTheLeftAndAnyFillShowsAColumn) {
  // With no icon file for the key, the bar starts at the left padding (x = 14) and is 135 px long.
  static const struct {
    double fill;
    int full_columns;
  } cases[] = {{0.0, 0}, {-1.0, 0}, {0.001, 1}, {0.5, 68}, {1.0, 135}, {7.0, 135}, {std::nan(""), 0}};
  for (const auto& c : cases) {
    ComposeOptions o;
    o.assets = &assets_at(1.0);
    o.tilt = false;
    const HudImage out = compose({{"nothing", "2:15", c.fill, false, false}}, "pit", o);
    int full = 0;
    for (int x = 0; x < out.image.width; ++x) full += out.image.at(x, BarProbe::by + 1).a == 255;
    EXPECT_EQ(full, c.full_columns) << c.fill;
    if (c.full_columns) {
      EXPECT_EQ(out.image.at(14, BarProbe::by + 1).a, 255) << c.fill;
    }
  }
}

TEST(Compose, SyncStatesDimTheNameAndNoneAddsTheDot) {
  auto render = [](SyncState state) {
    ComposeOptions o;
    o.assets = &assets_at(1.0);
    o.tilt = false;
    o.sync_state = state;
    return compose({}, "guardian", o).image;
  };
  const InkExtent name = assets_at(1.0).ink_extent("GUARDIAN");
  auto brightest = [](const RgbaImage& img) {
    int best = 0;
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) best = std::max<int>(best, img.pixels[i - 1]);
    return best;
  };
  // Brightest blue channel: full for synced, scaled down by the shadow for the dimmed states.
  const RgbaImage synced = render(SyncState::synced), coasting = render(SyncState::coasting),
                  none = render(SyncState::none);
  EXPECT_EQ(brightest(synced), 239);
  EXPECT_LT(brightest(coasting), 239);
  EXPECT_LT(brightest(none), brightest(coasting));
  // The dot sits 11 px left of the name at half the glyph height: only "none" draws it.
  const int dot_x = 149 - name.width - 11, dot_y = 12 + 15;
  EXPECT_GT(none.at(dot_x, dot_y).b, 80);
  EXPECT_GT(none.at(dot_x, dot_y).a, 200);
  EXPECT_LT(coasting.at(dot_x, dot_y).b, 10);
}

TEST(Compose, ScrimOnlyWhenAsked) {
  auto alpha_at_left_middle = [](double scrim) {
    ComposeOptions o;
    o.assets = &assets_at(1.0);
    o.tilt = false;
    o.scrim_alpha = scrim;
    const HudImage out = compose({}, "pit", o);
    return out.image.at(30, out.image.height / 2).a;
  };
  EXPECT_EQ(alpha_at_left_middle(0), 0);
  EXPECT_EQ(alpha_at_left_middle(-5), 0);
  EXPECT_GT(alpha_at_left_middle(160), 40);
  EXPECT_GT(alpha_at_left_middle(255), alpha_at_left_middle(100));
}

TEST(Compose, TiltTurnsTheColumnClockwise) {
  ComposeOptions o;
  o.assets = &assets_at(1.0);
  const RgbaImage img = compose(rows(3), "pit", o).image;
  // The bottom bar's leftmost ink lies higher than its rightmost ink: right side down.
  auto lowest_ink_row = [&](int x) {
    for (int y = img.height - 1; y >= 0; --y)
      if (img.at(x, y).a > 200) return y;
    return -1;
  };
  const int left = lowest_ink_row(100), right = lowest_ink_row(160);
  ASSERT_GT(left, 0);
  ASSERT_GT(right, 0);
  EXPECT_NEAR(right - left, 60 * TILT_SLOPE, 1.5);
}

int columns_with_alpha_at_least(const RgbaImage& img, int y, int alpha) {
  int n = 0;
  for (int x = 0; x < img.width; ++x) n += img.at(x, y).a >= alpha;
  return n;
}

TEST(ComposeHill, SizesAndPlacements) {
  const HudImage one = compose_hill("OPEN", 0.5, 1.0, &assets_at(1.0));
  EXPECT_EQ(one.image.width, 316);
  EXPECT_EQ(one.image.height, 30 + 80);
  EXPECT_EQ(one.dx, 2083);
  EXPECT_EQ(one.dy, 1051);
  const HudImage small = compose_hill("OPEN", 0.5, 0.75, &assets_at(0.75));
  EXPECT_EQ(small.dx, 1561);
  EXPECT_EQ(small.dy, 786);
  // 0.75, untilted: the track is 182 px long and the bar 4 px thick.
  const HudImage flat = compose_hill("OPEN", 1.0, 0.75, &assets_at(0.75), false);
  const int by = 9 + 22 + 4;
  EXPECT_EQ(columns_with_alpha_at_least(flat.image, by, 230), 182);
  EXPECT_EQ(columns_with_alpha_at_least(flat.image, by + 3, 230), 182);
  EXPECT_EQ(columns_with_alpha_at_least(flat.image, by + 4, 230), 0);
}

TEST(ComposeHill, FillDrainsTowardTheRightAndWarnsNearTheEnd) {
  static const struct {
    double fill;
    int columns;
    bool warn;
  } cases[] = {{1.0, 242, false}, {0.5, 121, false}, {0.12, 29, true}, {0.121, 30, false},
               {0.001, 1, true},  {0.0, 0, false},   {-2.0, 0, false}, {3.0, 242, false}};
  const int by = 12 + 30 + 5 + 2, right_x = 14 + 242;
  for (const auto& c : cases) {
    const HudImage out = compose_hill("SNIPER", c.fill, 1.0, &assets_at(1.0), false);
    EXPECT_EQ(columns_with_alpha_at_least(out.image, by, 230), c.columns) << c.fill;
    if (!c.columns) continue;
    const Rgba end = out.image.at(right_x - 1, by);  // the fill is anchored at the right end
    EXPECT_GE(end.a, 230) << c.fill;
    if (c.warn) {
      EXPECT_GT(end.r, 200) << c.fill;
      EXPECT_LT(end.b, 120) << c.fill;
    } else {
      EXPECT_GT(end.b, 200) << c.fill;
      EXPECT_LT(end.r, 160) << c.fill;
    }
  }
}

TEST(ComposeHill, LabelIsRightAlignedToTheBarEnd) {
  const HudImage out = compose_hill("OPEN", 0.5, 1.0, &assets_at(1.0), false);
  const auto run = assets_at(1.0).font().run("HILL \xE2\x86\x92 OPEN");
  int rightmost = -1, top = 1000;
  for (int y = 0; y < 12 + 30; ++y)
    for (int x = 0; x < out.image.width; ++x)
      if (out.image.at(x, y).a > 250) rightmost = std::max(rightmost, x), top = std::min(top, y);
  EXPECT_NEAR(rightmost + 1, 14 + 242 + run->left, 1);
  EXPECT_NEAR(top, 12, 1);
}

TEST(NoticeLines, WrapsAtSpacesCutsLongWordsAndEndsWhatDoesNotFitWithAnEllipsis) {
  const Assets& a = assets_at(1.0);
  auto width = [&](std::string_view text) { return a.ink_extent(text).width; };
  const std::string admin = "GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO";
  const std::string e(ELLIPSIS);
  static const struct {
    std::string text;
    std::string width_of;  // the widest line allowed
    std::vector<std::string> want;
  } cases[] = {
      {"", "LEARNING", {}},
      {"   ", "LEARNING", {}},
      {"LEARNING THE CLOCK", "LEARNING THE CLOCK", {"LEARNING THE CLOCK"}},
      {"LEARNING  THE CLOCK ", "LEARNING THE CLOCK", {"LEARNING THE CLOCK"}},
      {"LEARNING THE CLOCK", "LEARNING THE", {"LEARNING", "THE CLOCK"}},
      {admin, "RUN THE OVERLAY AS ADMIN TOO", {"GAME RUNS AS ADMIN: RUN", "THE OVERLAY AS ADMIN TOO"}},
      {admin, "GAME RUNS AS ADMIN:", {"GAME RUNS AS ADMIN:", "RUN THE OVERLAY" + e}},
      {"HOTKEY IN USE: RESET (F3: IN USE)",
       "HOTKEY IN USE: RESET (F3: IN",
       {"HOTKEY IN USE:", "RESET (F3: IN USE)"}},
      {"ABCDEFGHIJ", "ABCDEF", {"ABCDEF", "GHIJ"}},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEF", {"ABCDEF", "GHIJK" + e}},
      {"A B C D E F", "A B", {"A B", "C" + e}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = notice_lines(c.text, a, width(c.width_of));
    EXPECT_EQ(lines, c.want) << c.text << " in " << c.width_of;
    for (const std::string& line : lines) EXPECT_LE(width(line), width(c.width_of)) << line;
  }
}

// Where the ink of a picture's pixels brighter than `min_blue` lies in the game area: left, top, right,
// bottom (inclusive), limited to picture rows from `from_y` on.
PixelBox bright_ink(const HudImage& out, int from_y = 0, int min_blue = 200) {
  PixelBox box{1 << 20, 1 << 20, -1, -1};
  for (int y = from_y; y < out.image.height; ++y)
    for (int x = 0; x < out.image.width; ++x) {
      const Rgba p = out.image.at(x, y);
      if (p.a < 250 || std::max({p.r, p.g, p.b}) < min_blue) continue;
      box = {std::min(box.left, out.dx + x), std::min(box.top, out.dy + y), std::max(box.right, out.dx + x),
             std::max(box.bottom, out.dy + y)};
    }
  return box;
}

TEST(ComposeNotice, UnderTheColumnAwayFromTheScreensEdge) {
  const HudNotice notice{"LEARNING THE CLOCK", false};
  const int notice_w = assets_at(1.0).ink_extent(notice.text).width;
  static const struct {
    const char* anchor;
    int rows;
    int top;    // where the notice's ink starts
    int align;  // 1: its right end at the column's right, -1: its left end at the column's left, 0: centred
  } cases[] = {
      {"weapon-right", 3, 78 + 46 * 4 + NOTICE_GAP, 1},
      {"weapon-right", 0, 78 + 46 + NOTICE_GAP, 1},
      {"grenade-left", 2, 84 + 46 * 3 + NOTICE_GAP, -1},
      {"shield-above", 3, 44 + 46 + NOTICE_GAP, 0},
  };
  for (const auto& c : cases) {
    ComposeOptions o;
    o.assets = &assets_at(1.0);
    o.anchor = c.anchor;
    o.tilt = false;
    const Anchor& anchor = *find_anchor(c.anchor);
    const HudImage column = compose(rows(c.rows), "pit", o);
    o.notice = &notice;
    const HudImage both = compose(rows(c.rows), "pit", o);
    // The column is where it was, unchanged above the notice.
    const int sx = column.dx - both.dx, sy = column.dy - both.dy;
    ASSERT_GE(sx, 0) << c.anchor;
    ASSERT_GE(sy, 0) << c.anchor;
    for (int y = 0; y < c.top - 20 - column.dy; ++y)
      for (int x = 0; x < column.image.width; ++x)
        ASSERT_EQ(both.image.at(sx + x, sy + y), column.image.at(x, y)) << c.anchor << " " << x << "," << y;
    const PixelBox ink = bright_ink(both, c.top - 4 - both.dy);
    EXPECT_NEAR(ink.top, c.top, 2) << c.anchor;
    EXPECT_NEAR(ink.right - ink.left + 1, notice_w, 3) << c.anchor;
    const int at = c.align > 0 ? ink.right + 1 : c.align < 0 ? ink.left : (ink.left + ink.right) / 2;
    const int want = c.align > 0   ? anchor.right
                     : c.align < 0 ? anchor.left
                                   : (anchor.left + anchor.right) / 2;
    EXPECT_NEAR(at, want, 3) << c.anchor;
  }
}

TEST(ComposeNotice, AloneWhereTheColumnWouldStand) {
  const HudNotice notice{"F7: SETTINGS", false};
  ComposeOptions o;
  o.assets = &assets_at(1.0);
  o.tilt = false;
  const PixelBox ink = bright_ink(compose_notice(notice, o));
  EXPECT_NEAR(ink.top, 78, 2);
  EXPECT_NEAR(ink.right + 1, 2535, 3);
  EXPECT_TRUE(compose_notice({"", false}, o).image.empty());
  o.anchor = "top-left";
  EXPECT_THROW(compose_notice(notice, o), std::invalid_argument);
}

TEST(ComposeNotice, FaultsInTheStripsAmberAnythingElseInTheHudsBlue) {
  auto brightest = [](const HudNotice& notice) {
    ComposeOptions o;
    o.assets = &assets_at(1.0);
    o.tilt = false;
    const RgbaImage img = compose_notice(notice, o).image;
    Rgba best{};
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.at(x, y).a == 255 &&
            img.at(x, y).r + img.at(x, y).g + img.at(x, y).b > best.r + best.g + best.b)
          best = img.at(x, y);
    return best;
  };
  EXPECT_EQ(brightest({"HOTKEY IN USE: F3", true}),
            (Rgba{(OV_AMBER >> 16) & 0xff, (OV_AMBER >> 8) & 0xff, OV_AMBER & 0xff, 255}));
  EXPECT_EQ(brightest({"LEARNING THE CLOCK", false}), (Rgba{HUD_BLUE.r, HUD_BLUE.g, HUD_BLUE.b, 255}));
}

TEST(ComposeNotice, TiltedWithTheColumn) {
  const HudNotice notice{"HOTKEY IN USE", true};
  ComposeOptions o;
  o.assets = &assets_at(1.0);
  const HudImage column = compose(rows(3), "pit", o);
  o.notice = &notice;
  const HudImage both = compose(rows(3), "pit", o);
  // The column is turned about its own centre as before: the same pixels, moved whole.
  const int sx = column.dx - both.dx, sy = column.dy - both.dy;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < column.image.width; ++x)
      ASSERT_EQ(both.image.at(sx + x, sy + y), column.image.at(x, y)) << x << "," << y;
  // The notice's ink (amber: no blue, unlike the column's warning colour) in game-area pixels.
  auto amber = [&](int x, int y) {
    const Rgba p = both.image.at(x - both.dx, y - both.dy);
    return p.a > 200 && p.r > 200 && p.b < 40;
  };
  auto top_of_ink = [&](int x) {
    for (int y = both.dy; y < both.dy + both.image.height; ++y)
      if (amber(x, y)) return y;
    return -1;
  };
  int left = 1 << 20, right = -1;
  for (int y = both.dy; y < both.dy + both.image.height; ++y)
    for (int x = both.dx; x < both.dx + both.image.width; ++x)
      if (amber(x, y)) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GT(right, left);
  // Right side down, like the column: the tops of "H" at either end drop by the slope over the width.
  const int drop = top_of_ink(right - 2) - top_of_ink(left + 2);
  EXPECT_NEAR(drop, (right - left - 4) * TILT_SLOPE, 2);
  // Turned about the column's centre, not its own: its right end lies where that turn takes the column's
  // right edge at the notice's height.
  const double cx = column.dx + column.image.width / 2.0, cy = column.dy + column.image.height / 2.0;
  const double t = TILT_DEG * 3.14159265358979323846 / 180.0;
  const double px = 2535 - cx, py = 78 + 46 * 4 + NOTICE_GAP + 10 - cy;
  EXPECT_NEAR(right + 1, cx + std::cos(t) * px - std::sin(t) * py, 3);
}

TEST(ComposeNotice, NeverOverTheClockNorPastTheGameAreasSides) {
  const HudNotice longest{"GAME RUNS AS ADMIN: RUN THE OVERLAY AS ADMIN TOO, AND THEN A LOT MORE WORDS",
                          true};
  for (const Anchor& anchor : ANCHORS) {
    for (int gh : {360, 480, 720, 900, 1080, 1440, 2160, 2880, 4320}) {
      const double scale = gh / 1440.0;
      const int gw = gh * 16 / 9;
      const PixelBox clock = capture_box(GameArea{0, 0, gw, gh}, clock_reader::ROI_FRAC);
      ComposeOptions o;
      o.scale = scale;
      o.assets = &assets_at(scale);
      o.anchor = anchor.key;
      o.notice = &longest;
      for (int n = -1; n <= 3; ++n) {
        const HudImage out = n < 0 ? compose_notice(longest, o) : compose(rows(n), "pit", o);
        const std::string what =
            std::string(anchor.key) + " at " + std::to_string(gh) + " rows " + std::to_string(n);
        const bool apart = out.dx + out.image.width <= clock.left || out.dx >= clock.right ||
                           out.dy + out.image.height <= clock.top || out.dy >= clock.bottom;
        EXPECT_TRUE(apart) << what;
        const PixelBox ink = bright_ink(out, 0, 1);
        EXPECT_GE(ink.left, 0) << what;
        EXPECT_LT(ink.right, gw) << what;
      }
    }
  }
}

bool same_picture(const HudImage& a, const HudImage& b) {
  return a.image == b.image && a.dx == b.dx && a.dy == b.dy;
}

// Frames five a second over half a minute of a match: three countdowns running down through their
// warnings (the flash's halves), one coming up, a notice shown for a while, then the idle column, at a
// vertical and a horizontal anchor and two scales. The memo's picture is compose()'s every frame; a frame
// it calls unchanged shows what the one before showed; asked again with the same inputs it composes
// nothing, nor while the idle column stands still.
TEST(ColumnMemo, GivesComposesPictureAndComposesOnlyWhenItMayChange) {
  const HudNotice notice{"LEARNING THE CLOCK", false};
  for (const std::string_view anchor : {"weapon-right", "shield-above"}) {
    for (const double scale : {1.0, 1.5}) {
      ColumnMemo memo;
      HudImage before;
      int composed_idle = 0;
      for (double t = 0; t < 30; t += 0.2) {
        const ModelSnapshot snap =
            snapshot_of({{std::max(0.0, 40.0 - t), 120.0}, {std::max(0.0, 14.3 - t), 45.0}, {0.0, 30.0}},
                        {false, false, t > 20});
        const std::vector<HudRow> r = rows_for(snap);
        ComposeOptions o;
        o.scale = scale;
        o.assets = &assets_at(scale);
        o.anchor = anchor;
        o.phase = std::fmod(t, FLASH_PERIOD) / FLASH_PERIOD;
        o.notice = t > 8 && t < 12 ? &notice : nullptr;
        o.idle = t > 27;
        bool changed = false;
        const HudImage& got = memo.picture(r, "pit", o, changed);
        const HudImage want = compose(r, "pit", o);
        const std::string at = std::string(anchor) + " x" + std::to_string(scale) + " t=" + std::to_string(t);
        ASSERT_TRUE(same_picture(got, want)) << at;
        if (!changed) {
          EXPECT_TRUE(same_picture(before, want)) << at << ": called unchanged";
        }
        if (t > 27.3 && changed) ++composed_idle;
        (void)memo.picture(r, "pit", o, changed);
        EXPECT_FALSE(changed) << at << ": the same inputs again";
        before = want;
      }
      EXPECT_EQ(composed_idle, 0) << anchor << " x" << scale;
    }
  }
}

TEST(HillMemo, GivesComposeHillsPictureAndComposesOnlyWhenItMayChange) {
  HillMemo memo;
  HudImage before;
  int composed = 0, frames = 0;
  for (double t = 0; t < 40; t += 0.2, ++frames) {
    const double fill = std::max(0.0, 1.0 - t / 300.0);
    const std::string_view next = t < 20 ? "OPEN" : "CLOSED";
    bool changed = false;
    const HudImage& got = memo.picture(next, fill, 1.0, &assets_at(1.0), true, changed);
    const HudImage want = compose_hill(next, fill, 1.0, &assets_at(1.0));
    ASSERT_TRUE(same_picture(got, want)) << "t=" << t;
    if (!changed) {
      EXPECT_TRUE(same_picture(before, want)) << "t=" << t << ": called unchanged";
    }
    composed += changed ? 1 : 0;
    before = want;
  }
  EXPECT_LT(composed, frames * 2 / 3);
}

// A picture worked out from nothing: a new thread keeps nothing of earlier pictures.
template <typename Make>
HudImage from_nothing(const Make& make) {
  HudImage out;
  std::thread([&] { out = make(); }).join();
  return out;
}

// Twelve seconds of frames as the overlay draws them: countdowns turning their seconds,
// their tens and a minute, a row warning with its flash, an item coming up, the sync state dimming, a
// notice coming and going, and between every two columns the hill marker, its bar draining and its next
// hill changing. Each picture, made after all those before it in one thread, has the pixels of the same
// picture made from nothing; so does one made again at once, and one after a picture of another size.
TEST(Compose, APictureAfterEarlierOnesEqualsOneMadeFromNothing) {
  const HudNotice notice{"LEARNING THE CLOCK", false};
  struct Case {
    std::string_view anchor;
    double scale;
    double scrim;
  };
  for (const Case c : {Case{"weapon-right", 1.0, 0}, Case{"grenade-left", 0.75, 0},
                       Case{"shield-above", 1.5, 0}, Case{"weapon-right", 1.5, 90}}) {
    for (double t = 58; t < 70; t += 0.3) {
      const ModelSnapshot snap =
          snapshot_of({{125.0 - t, 150.0}, {std::max(0.0, 88.4 - t), 45.0}, {std::max(0.0, 67.0 - t), 30.0}},
                      {false, false, t >= 67});
      const std::vector<HudRow> r = rows_for(snap);
      ComposeOptions o;
      o.scale = c.scale;
      o.assets = &assets_at(c.scale);
      o.anchor = c.anchor;
      o.scrim_alpha = c.scrim;
      o.phase = std::fmod(t, FLASH_PERIOD) / FLASH_PERIOD;
      o.sync_state = t < 60 ? SyncState::synced : t < 69 ? SyncState::coasting : SyncState::none;
      o.notice = t > 62 && t < 64 ? &notice : nullptr;
      const std::string at =
          std::string(c.anchor) + " x" + std::to_string(c.scale) + " t=" + std::to_string(t);
      const HudImage want = from_nothing([&] { return compose(r, "construct", o); });
      ASSERT_TRUE(same_picture(compose(r, "construct", o), want)) << at;
      ASSERT_TRUE(same_picture(compose(r, "construct", o), want)) << at << ", again";

      const std::string_view next = t < 66 ? "RAMP" : "TOWER";
      const double fill = std::max(0.0, (70.0 - t) / 60.0);
      const HudImage hill = from_nothing([&] { return compose_hill(next, fill, c.scale, o.assets); });
      ASSERT_TRUE(same_picture(compose_hill(next, fill, c.scale, o.assets), hill)) << at << ", hill";
    }
  }
}

TEST(Compose, WithoutAnAssetSetUsesTheDefaultFolder) {
  set_default_asset_folder(nullptr);
  EXPECT_THROW(compose(rows(1), "pit"), std::runtime_error);
  set_default_asset_folder(std::make_shared<MemoryAssetFolder>(test_support::stand_in_folder()));
  EXPECT_EQ(compose(rows(3), "pit").image.width, 203);
  EXPECT_EQ(compose_hill("OPEN", 0.3).image.width, 316);
  set_default_asset_folder(nullptr);
}

}  // namespace
}  // namespace quorvel
