// overlay-probe's lines for whole simulated frames: what it must report and that it reports nothing
// false on frames of plain play.

#include "probe.h"

#include <gtest/gtest.h>

#include "gamesim/gamesim.h"
#include "vision/map_detector.h"

namespace quorvel {
namespace {

using sim::Frame;

std::vector<std::string> lines_of(const RgbaImage& shot, std::optional<GameArea> area = std::nullopt) {
  std::vector<std::string> errors;
  auto lines = probe::describe(shot, area, sim::standin_asset_folder(), errors);
  EXPECT_TRUE(errors.empty());
  return lines;
}

bool starts(const std::string& line, const std::string& prefix) {
  // Starting the backward search at 0 leaves position 0 as the one place a match can be, so this
  // is a plain prefix test. Tests use it to leave the score at the end of a line open.
  return line.rfind(prefix, 0) == 0;
}

TEST(OverlayProbe, ReadsTheClockAtEveryHeightAndNothingElseInPlay) {
  for (const int gh : {1080, 1440, 2160}) {
    // Multiplying before dividing keeps the widths exact: 1080 gives 1920, 1440 gives 2560, 2160
    // gives 3840.
    Frame frame(gh * 16 / 9, gh);
    frame.backdrop(gh == 1440 ? sim::Backdrop::scene : sim::Backdrop::gradient, 12);
    // 861 seconds is 14 * 60 + 21, so the line must show both 14:21 and 861.
    sim::draw_clock(frame, sim::standin_glyphs(), 861);
    const auto lines = lines_of(frame.image());
    // Fatal on a mismatch, because the checks below index up to lines[4].
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(starts(lines[0], "clock: 14:21 861 score ")) << lines[0];
    EXPECT_TRUE(starts(lines[1], "map: none best ")) << lines[1];
    EXPECT_EQ(lines[2], "loading: no");
    EXPECT_TRUE(starts(lines[3], "banner: none best ")) << lines[3];
    EXPECT_TRUE(starts(lines[4], "gametype: none best ")) << lines[4];
  }
}

TEST(OverlayProbe, LoadingScreensBannersAndTheHillLabelAt1440) {
  for (const std::string_view key : sim::MAP_KEYS) {
    Frame frame(2560, 1440);
    sim::draw_loading(frame, key, 5);
    const auto lines = lines_of(frame.image());
    // Compared whole: when no digits are found the line carries no refusal text, unlike a clock
    // that was seen but refused.
    EXPECT_EQ(lines[0], "clock: none score 0.00");
    EXPECT_TRUE(starts(lines[1], "map: " + std::string(key) + " score ")) << lines[1];
    EXPECT_EQ(lines[2], "loading: yes");
  }
  for (const auto& banner : sim::BANNER_TEXT) {
    // A pillarboxed window: the game area is given with --area.
    Frame frame(2560, 1440);
    frame.backdrop(sim::Backdrop::texture, 2);
    sim::draw_banner(frame, banner[0]);
    // 2560 columns of game between two black bars of 440 make 3440. Without the area passed below,
    // the region fractions would be taken of the full 3440 and cut the wrong boxes.
    RgbaImage wide(3440, 1440, Rgba{0, 0, 0, 255});
    for (int y = 0; y < 1440; ++y)
      for (int x = 0; x < 2560; ++x) wide.set(x + 440, y, frame.image().at(x, y));
    const auto lines = lines_of(wide, GameArea{440, 0, 2560, 1440});
    EXPECT_TRUE(starts(lines[3], "banner: " + std::string(banner[0]) + " score ")) << lines[3];
  }
  Frame king(2560, 1440);
  king.backdrop(sim::Backdrop::gradient, 8);
  // Three digits, "500", check that the colon goes before the last two: 5:00.
  sim::draw_clock(king, sim::standin_glyphs(), 300);
  sim::draw_gametype(king, "king");
  const auto lines = lines_of(king.image());
  EXPECT_TRUE(starts(lines[0], "clock: 5:00 300 score ")) << lines[0];
  EXPECT_TRUE(starts(lines[4], "gametype: king score ")) << lines[4];
}

TEST(OverlayProbe, FingerprintFilesFromScreenshotsMakeWorkingReferences) {
  // References written from one set of loading-screen shots (a pillarboxed one among them) recognise
  // the maps on other shots, as a player replacing the stand-in files would use them.
  MemoryAssetFolder folder;
  for (const std::string_view key : sim::MAP_KEYS) {
    Frame frame(1920, 1080);
    sim::draw_loading(frame, key, 3);
    // One key goes through a wide shot with bars of (2560 - 1920) / 2 = 320, so the area's offset
    // is covered as well as the whole-image default.
    if (key == sim::MAP_KEYS[0]) {
      RgbaImage wide(2560, 1080, Rgba{0, 0, 0, 255});
      for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) wide.set(x + 320, y, frame.image().at(x, y));
      folder.add("maps/" + std::string(key) + ".npy",
                 probe::fingerprint_file(wide, GameArea{320, 0, 1920, 1080}));
    } else {
      folder.add("maps/" + std::string(key) + ".npy", probe::fingerprint_file(frame.image(), std::nullopt));
    }
  }
  const MapDetector detector(folder);
  ASSERT_TRUE(detector.available());
  for (const std::string_view key : sim::MAP_KEYS) {
    // The references came from 1080-line shots, so a match here must hold across a change of size.
    Frame frame(2560, 1440);
    sim::draw_loading(frame, key, 9);
    const Detection d = detector.detect(frame.image(), std::nullopt);
    EXPECT_EQ(d.label.value_or("none"), key);
  }
}

TEST(OverlayProbe, SaysWhyAClockIsRefused) {
  // 10:29 under a glare that all but washes out its seconds: the minutes alone would read as 0:10.
  Frame frame(2560, 1440);
  frame.backdrop(sim::Backdrop::snow, 91);
  sim::draw_clock(frame, sim::standin_glyphs(), 629);
  frame.noise(3.0, 92);
  const auto lines = lines_of(frame.image());
  EXPECT_TRUE(starts(lines[0], "clock: none partial run score ")) << lines[0];
}

TEST(OverlayProbe, ReportsMissingAssets) {
  Frame frame(1280, 720);
  std::vector<std::string> errors;
  // With an empty folder the clock step fails, yet the later lines still come out because describe
  // catches errors step by step. The single error shows that the map, banner and gametype steps
  // threw nothing.
  const auto lines = probe::describe(frame.image(), std::nullopt, MemoryAssetFolder{}, errors);
  EXPECT_EQ(lines[0], "clock: none score 0.00");
  EXPECT_EQ(lines[1], "map: none best 0.00");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "no digit templates in glyphs");
}

}  // namespace
}  // namespace quorvel
