/*
 * Drives the run, the heartbeat and the quit sequence without a real window or network, using
 * recording windows, an even grey screen and lambdas that log their calls. Re-entry is staged by
 * calling back into the code from its own callbacks, as a nested message pump would. Reloads show
 * in how often the player-files factory is called; the heartbeat and quit tests compare whole call
 * logs, so order and repeats both count.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gamesim/gamesim.h"
#include "support/windows.h"

namespace quorvel {
namespace {

using test_support::RecordingWindow;

// A game window whose every capture is an even grey: nothing to read, something to draw over.
struct GreyGame final : Screen {
  std::optional<GameWindow> find_game_window() const override {
    return GameWindow{nullptr, 0, 0, 2560, 1440};
  }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    return RgbaImage(right - left, bottom - top, Rgba{60, 60, 60, 255});
  }
};

struct HudRig {
  GreyGame screen;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model{"narrows"};
  AppState state;
  int files_made = 0;
  std::vector<RecordingWindow*> windows;
  std::unique_ptr<HudRun> hud;

  explicit HudRig(MemoryAssetFolder folder = sim::standin_hud_asset_folder()) {
    cfg.auto_map = false;  // the map is the one named, so the column is drawn
    std::string why;
    hud = HudRun::start(
        cfg, screen,
        [this, folder] {
          // One at start, then one for each reload that goes through.
          ++files_made;
          return std::make_unique<MemoryAssetFolder>(folder);
        },
        [this] {
          auto w = std::make_unique<RecordingWindow>();
          // The run owns the window; this pointer only observes it and is good while `hud` lives.
          windows.push_back(w.get());
          return w;
        },
        &why);
    EXPECT_TRUE(hud) << why;
  }
  void frame(double now) { hud->frame(state, model, cfg, now); }
};

TEST(HudRun, AFrameEnteredFromInsideAFrameDoesNothingAndAReloadAskedThereWaitsForTheNextFrame) {
  HudRig run;
  ASSERT_TRUE(run.hud);
  ASSERT_EQ(run.files_made, 1);
  RecordingWindow& column = *run.windows.front();
  // The column window's pump dispatches the heartbeat and a menu that reloads the readers.
  int nested = 0;
  column.on_update = [&] {
    ++nested;
    // Returns at the in_frame_ guard; if it drew, the column could update again and push `nested`
    // past 1.
    run.frame(100.5);
    // Only sets reload_due_, so files_made holds at 1 until the frame at 101 makes it 2.
    run.hud->reload();
  };
  run.frame(100);
  EXPECT_EQ(nested, 1);          // the frame inside the frame drew nothing
  EXPECT_EQ(run.files_made, 1);  // the readers in use stayed for the rest of the frame
  column.on_update = nullptr;
  run.frame(101);
  EXPECT_EQ(run.files_made, 2);  // made again before the next frame used them
  run.hud->reload();
  EXPECT_EQ(run.files_made, 3);  // outside a frame: at once
}

TEST(HudRun, APartThatCannotBeMadeLeavesNoRunAndSaysWhy) {
  MemoryAssetFolder broken = sim::standin_hud_asset_folder();
  // Makes the building of the parts throw after the folder itself was made; the message's wording
  // is left open, but it must not be empty.
  broken.add("maps/zzz.npy", "not an array");
  GreyGame screen;
  std::string why;
  int windows = 0;
  const auto make_window = [&]() -> std::unique_ptr<LayeredWindow> {
    ++windows;
    return std::make_unique<RecordingWindow>();
  };
  EXPECT_FALSE(HudRun::start(
      DEFAULT_SETTINGS(), screen, [&] { return std::make_unique<MemoryAssetFolder>(broken); }, make_window,
      &why));
  EXPECT_NE(why, "");
  why.clear();
  // Here the factory itself throws, before any part exists, and its message must come through
  // unchanged.
  EXPECT_FALSE(HudRun::start(
      DEFAULT_SETTINGS(), screen,
      []() -> std::unique_ptr<AssetFolder> { throw std::runtime_error("the learned folder cannot be read"); },
      make_window, &why));
  EXPECT_EQ(why, "the learned folder cannot be read");
}

TEST(Heartbeat, FramesEveryBeatAndOpensTheSettingsOnceOnTheirBeatEvenWhenTheirPumpBeatsAgain) {
  std::vector<std::string> done;
  Heartbeat* heart = nullptr;
  Heartbeat beats({[&] { done.push_back("frame"); },
                   [&] {
                     done.push_back("settings");
                     heart->beat();  // the settings window's pump dispatches the next beat
                   }});
  heart = &beats;
  // Stops one beat short of the settings: with 200 and 400 the loop runs once, and 400 / 200 - 1 =
  // 1 frame is expected.
  for (unsigned ms = HEARTBEAT_MS; ms < SETTINGS_DUE_MS; ms += HEARTBEAT_MS) beats.beat();
  EXPECT_EQ(done, std::vector<std::string>(SETTINGS_DUE_MS / HEARTBEAT_MS - 1, "frame"));
  done.clear();
  // This beat reaches 400 ms and logs frame, settings and the nested beat's frame at 600; the next
  // one logs the last frame at 800.
  beats.beat();
  beats.beat();
  EXPECT_EQ(done, (std::vector<std::string>{"frame", "settings", "frame", "frame"}));
}

TEST(QuitInOrder, FreesTheNameBeforeTheNetworkAndEndsTheProcessOnlyForAStuckRequest) {
  struct Case {
    bool room_ends, check_ends, has_check, ends_process;
  };
  // In turn: both end, the room is stuck, the check is stuck, no check was started.
  for (const Case c : {Case{true, true, true, false}, Case{false, true, true, true},
                       Case{true, false, true, true}, Case{true, true, false, false}}) {
    std::vector<std::string> done;
    QuitSteps steps;
    steps.finish_saves = [&] { done.push_back("saves"); };
    steps.free_name = [&] { done.push_back("name"); };
    steps.stop_room = [&](double wait) {
      EXPECT_EQ(wait, QUIT_NETWORK_WAIT_SECS);
      done.push_back("room");
      return c.room_ends;
    };
    if (c.has_check) {
      steps.stop_version_check = [&](double) {
        done.push_back("check");
        return c.check_ends;
      };
    }
    steps.end_process = [&] { done.push_back("end"); };
    quit_in_order(steps);
    std::vector<std::string> want{"saves", "name", "room"};
    // Expected even when the room is stuck, since that must not skip the check.
    if (c.has_check) want.push_back("check");
    if (c.ends_process) want.push_back("end");
    EXPECT_EQ(done, want);
  }
}

}  // namespace
}  // namespace quorvel
