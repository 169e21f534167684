/*
 * Checks the geometry that leads from a window rectangle to the pixels a detector reads, and then
 * how a screen hands those pixels over. Expected boxes are literal pixels, so a change of rounding
 * or of a region constant shows up as a shifted edge. The capture tests share gathered, which
 * rebuilds an image from capture_rows so that it can be compared with what capture_rect returns
 * for the same rectangle.
 */
#include "vision/game_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"
#include "vision/map_detector.h"
#include "vision/screen.h"

namespace quorvel {
namespace {

TEST(GameArea, PillarboxesLetterboxesOrKeepsTheWindow) {
  struct Case {
    int x, y, w, h;
    GameArea want;
  };
  // Bars split evenly: 3440 x 1440 leaves 3440 - 2560 = 880 columns, hence x = 440. The 1032 x 600
  // case lands on a half: 1032 / (16/9) is 580.5, which goes to the even 580 and leaves a 10-pixel
  // bar above. The last case shows that a negative origin passes through unchanged.
  static const Case cases[] = {
      {0, 0, 2560, 1440, {0, 0, 2560, 1440}},    {0, 0, 3440, 1440, {440, 0, 2560, 1440}},
      {0, 0, 5120, 1440, {1280, 0, 2560, 1440}}, {0, 0, 2560, 1080, {320, 0, 1920, 1080}},
      {0, 0, 1920, 1200, {0, 60, 1920, 1080}},   {-2560, 0, 2560, 1600, {-2560, 80, 2560, 1440}},
      {0, 0, 1280, 1024, {0, 152, 1280, 720}},   {100, 50, 1366, 768, {100, 50, 1366, 768}},
      {0, 0, 1032, 600, {0, 10, 1032, 580}},     {-3000, -200, 1920, 1080, {-3000, -200, 1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game_area(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST(GameArea, PlausibleWindows) {
  struct Case {
    int x, y, w, h;
    bool want;
  };
  // The sizes are inclusive minimums and the parked limit is exclusive: 640 x 360 passes while x =
  // -30000 fails and -29999 passes.
  static const Case cases[] = {
      {-32000, -32000, 640, 360, false},
      {-2560, 0, 2560, 1440, true},
      {0, 0, 639, 360, false},
      {0, 0, 640, 359, false},
      {0, 0, 640, 360, true},
      {-30000, 0, 1920, 1080, false},
      {-29999, -29999, 1920, 1080, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plausible(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << " " << c.w;
}

TEST(GameArea, RoundingAndScaledSizes) {
  EXPECT_EQ(round_half_even(580.5), 580);
  EXPECT_EQ(round_half_even(581.5), 582);
  EXPECT_EQ(round_half_even(-2.5), -2);
  // Flooring gives -3 with 0.4 left over, so a negative value still goes to its nearest integer
  // rather than towards zero.
  EXPECT_EQ(round_half_even(-2.6), -3);
  EXPECT_EQ(scaled_length(21, 0.75), 16);  // 15.75
  EXPECT_EQ(scaled_length(281, 0.5), 140);
  // 0.1 rounds to 0 and is raised to 1, so a scaled side does not vanish.
  EXPECT_EQ(scaled_length(1, 0.1), 1);
}

TEST(GameArea, RegionsAtEachHeight) {
  struct Case {
    GameArea area;
    PixelBox clock, gametype, banner, load;
    std::pair<int, int> band;
  };
  // The band is the pair of rows band_rows returns for the height of the clock box: 1208 - 1143 =
  // 65 rows give 17 and 50. The 2160 row fills in only the clock and the band.
  static const Case cases[] = {
      {{0, 0, 2560, 1440},
       {2162, 1143, 2418, 1208},
       {2025, 1174, 2400, 1262},
       {131, 938, 712, 1056},
       {0, 0, 1280, 1296},
       {17, 50}},
      {{0, 0, 1920, 1080},
       {1622, 857, 1814, 906},
       {1519, 880, 1800, 946},
       {98, 703, 534, 792},
       {0, 0, 960, 972},
       {13, 38}},
      {{0, 0, 3840, 2160}, {3244, 1715, 3628, 1813}, {}, {}, {}, {27, 76}},
  };
  for (const Case& c : cases) {
    const PixelBox clock = capture_box(c.area, clock_reader::ROI_FRAC);
    EXPECT_EQ(clock, c.clock) << c.area.gh;
    EXPECT_EQ(band_rows(clock.height()), c.band) << c.area.gh;
    // The other boxes of the 2160 case are empty placeholders, so comparing them would fail.
    if (c.area.gh == 2160) continue;
    EXPECT_EQ(capture_box(c.area, GAMETYPE_REGION), c.gametype) << c.area.gh;
    EXPECT_EQ(capture_box(c.area, BANNER_REGION), c.banner) << c.area.gh;
    EXPECT_EQ(load_region_box(c.area.gw, c.area.gh), c.load) << c.area.gh;
  }
  // The capture adds the game area's corner after truncating, including at negative desktop positions.
  EXPECT_EQ(capture_box(GameArea{-2560, 80, 2560, 1440}, clock_reader::ROI_FRAC),
            (PixelBox{-398, 1223, -142, 1288}));
  // Shrunk region sizes.
  EXPECT_EQ(scaled_length(375, GT_WORK_SCALE), 188);
  EXPECT_EQ(scaled_length(88, GT_WORK_SCALE), 44);
  // These lengths are sides of the banner boxes above: 581 = 712 - 131 and 118 = 1056 - 938 at
  // height 1440, then 436 = 534 - 98 and 89 = 792 - 703 at 1080.
  EXPECT_EQ(scaled_length(581, WORK_SCALE), 198);
  EXPECT_EQ(scaled_length(118, WORK_SCALE), 40);
  EXPECT_EQ(scaled_length(436, WORK_SCALE), 148);
  EXPECT_EQ(scaled_length(89, WORK_SCALE), 30);
  EXPECT_EQ(scaled_length(66, GT_WORK_SCALE), 33);
}

TEST(GameArea, LoadRegionBoxesMatchTheFullFrame) {
  struct Case {
    int gw, gh;
    PixelBox schematic, logo;
  };
  static const Case cases[] = {
      {2560, 1440, {192, 201, 1203, 1238}, {39, 60, 240, 139}},
      {1920, 1080, {144, 151, 902, 928}, {29, 45, 180, 104}},
  };
  for (const Case& c : cases) {
    // The load region starts at the picture's corner, so boxes cut inside it need no offset to be
    // compared with boxes cut from the full frame.
    const PixelBox load = load_region_box(c.gw, c.gh);
    // Dividing by the region and multiplying back runs through doubles before truncation, where a
    // product just under a whole number would lose a pixel. Both routes must therefore reach the
    // same literal box.
    EXPECT_EQ(fraction_box(relative_to(SCHEMATIC, LOAD_REGION), load.width(), load.height()), c.schematic)
        << c.gh;
    EXPECT_EQ(fraction_box(relative_to(LOGO_REGION, LOAD_REGION), load.width(), load.height()), c.logo)
        << c.gh;
    EXPECT_EQ(fraction_box(SCHEMATIC, c.gw, c.gh), c.schematic) << c.gh;
    EXPECT_EQ(fraction_box(LOGO_REGION, c.gw, c.gh), c.logo) << c.gh;
  }
}

TEST(GameWindowSearch, TitlesThatQualify) {
  struct Case {
    const wchar_t* title;
    bool want;
  };
  // Halo must open the title, whatever its case or leading blanks, while master chief may stand
  // anywhere: "Playing Halo" fails and "My MASTER CHIEF notes" passes.
  static const Case cases[] = {
      {L"Halo: The Master Chief Collection", true},
      {L"  HALO 3  ", true},
      {L"\tmaster chief\n", true},
      {L"Playing Halo", false},
      {L"Unreal Editor", false},
      {L"My MASTER CHIEF notes", true},
      {L"", false},
      {L"hal", false},
  };
  for (const Case& c : cases) EXPECT_EQ(game_title_matches(c.title), c.want) << std::wstring(c.title).size();
}

TEST(ImageScreenCapture, ReturnsThePixelsAndBlackOffTheImage) {
  RgbaImage shot(4, 3, Rgba{10, 20, 30, 255});
  shot.set(0, 0, Rgba{200, 0, 0, 255});
  // The image's corner sits at desktop (-2, 0). The capture starts one pixel further left and up,
  // so its pixel (1, 1) is the image's (0, 0), and its first row and column fall outside and come
  // back opaque black.
  const ImageScreen screen(shot, std::nullopt, -2, 0);
  const RgbaImage got = screen.capture_rect(-3, -1, 0, 1);
  ASSERT_EQ(got.width, 3);
  ASSERT_EQ(got.height, 2);
  EXPECT_EQ(got.at(0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(got.at(1, 1), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(got.at(2, 1), (Rgba{10, 20, 30, 255}));
  // A right edge left of the left edge is an error; the rows test below shows that an empty box is
  // not.
  EXPECT_THROW(screen.capture_rect(5, 0, 4, 1), CaptureError);
}

// What a screen hands over row by row, put back together.
RgbaImage gathered(const Screen& screen, int left, int top, int right, int bottom) {
  RgbaImage out(right - left, bottom - top);
  int next = 0;
  screen.capture_rows(left, top, right, bottom, [&](int y, const std::uint8_t* rgba) {
    // A skipped, repeated or swapped row breaks the count here; rows missing at the end are caught
    // by the check after the call.
    EXPECT_EQ(y, next++) << "rows come in order";
    std::copy_n(rgba, static_cast<std::size_t>(out.width) * 4, out.row(y));
  });
  EXPECT_EQ(next, out.height);
  return out;
}

TEST(ImageScreenCapture, RowsAreTheRectanglesRows) {
  // Boxes inside, across each edge, wholly off the image, and empty, with alpha that is not opaque.
  RgbaImage shot(7, 5);
  // Red follows the column and green the row, up to 180 and 160, so no two pixels are alike and a
  // shift in either direction shows.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      shot.set(x, y, {static_cast<std::uint8_t>(30 * x), static_cast<std::uint8_t>(40 * y), 9, 17});
  const ImageScreen screen(shot, std::nullopt, 3, -2);
  // The image covers x from 3 to 9 and y from -2 to 2. The second box therefore overhangs all four
  // sides, the third crosses only the right edge, and the last two have no width and no height.
  const struct {
    int left, top, right, bottom;
  } boxes[] = {{4, -1, 8, 2}, {0, -4, 12, 5}, {9, 2, 11, 3}, {20, 20, 23, 22}, {5, 0, 5, 3}, {4, 1, 9, 1}};
  for (const auto& b : boxes) {
    EXPECT_EQ(gathered(screen, b.left, b.top, b.right, b.bottom),
              screen.capture_rect(b.left, b.top, b.right, b.bottom))
        << b.left << "," << b.top << " to " << b.right << "," << b.bottom;
  }
  EXPECT_THROW(screen.capture_rows(5, 0, 4, 1, [](int, const std::uint8_t*) {}), CaptureError);
}

TEST(ScreenCapture, RowsDefaultToTheWholeCapture) {
  // Only the two overrides are supplied, so capture_rows runs as the base class defines it. The
  // counter is mutable because capture_rect is const.
  struct OneCapture final : Screen {
    std::optional<GameWindow> find_game_window() const override { return std::nullopt; }
    RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
      ++captures;
      RgbaImage out(right - left, bottom - top);
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
          out.set(x, y, {static_cast<std::uint8_t>(left + x), static_cast<std::uint8_t>(top + y), 0, 255});
      return out;
    }
    mutable int captures = 0;
  } screen;
  const RgbaImage rows = gathered(screen, 2, 3, 6, 8);
  // This must come before the next comparison, which calls capture_rect itself and raises the
  // count to 2.
  EXPECT_EQ(screen.captures, 1);
  EXPECT_EQ(rows, screen.capture_rect(2, 3, 6, 8));
}

}  // namespace
}  // namespace quorvel
