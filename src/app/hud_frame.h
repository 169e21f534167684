#pragma once
// The HUD style's frame. It follows the game's window, keeps the timer model in step with what the game
// shows (its clock, loading screens, banners and gametype, each looked at on its own cadence), decides
// how much of the column to draw and puts the column and the King of the Hill marker at their anchors in
// the game area. It reaches the screen only through Screen and LayeredWindow and the asset files only
// through AssetFolder, so all of it runs natively under a fake clock against simulated game frames.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/clock_learn_session.h"
#include "app/scene_learning.h"
#include "assets/asset_folder.h"
#include "display/hud/hud_assets.h"
#include "display/hud/hud_compose.h"
#include "display/layered_overlay.h"
#include "settings/config.h"
#include "timer/timer_model.h"
#include "vision/clock_reader.h"
#include "vision/hud_detectors.h"
#include "vision/map_detector.h"
#include "vision/screen.h"

namespace quorvel {

// Cadences of the looks, in wall-clock seconds between two of a kind.
inline constexpr double CLOCK_POLL_SECS = 1.0;
// A clock the learner read is followed only this soon after its last read: later the match may have
// moved on (a room sync, a new match).
inline constexpr double LEARNED_CLOCK_SECS = 10.0;
inline constexpr double MAP_POLL_SECS = 2.0;
inline constexpr double BANNER_POLL_SECS = 1.0;
inline constexpr double GAMETYPE_POLL_SECS = 3.0;
// A clock set from the screen this recently counts as "synced".
inline constexpr double SYNCED_SECS = 6.0;
// Loading screens in a row that match no map before a stopped clock's map counts as unknown.
inline constexpr int UNPLACED_LIMIT = 2;
inline constexpr double SCALE_EPSILON = 0.000001;
// The largest game area drawn over: an 8K picture. Anything bigger is a broken window rectangle, and
// capturing or drawing at its size would take gigabytes.
inline constexpr int MAX_GAME_W = 7680;
inline constexpr int MAX_GAME_H = 4320;

// How much of the column to draw: nothing, the map line with only the dot, or all of it.
enum class HudMode { hide, dot, full };

// The HUD objects. All empty in the strip style; `assets` and `scale` are made by the frame.
struct HudParts {
  std::unique_ptr<LayeredWindow> win;  // the column window
  std::unique_ptr<Assets> assets;
  double scale = 0;
  std::unique_ptr<ClockReader> reader;  // only when "auto_sync" was on at start-up
  std::unique_ptr<MapDetector> mapper;
  std::unique_ptr<BannerDetector> banners;
  std::unique_ptr<LayeredWindow> hillwin;  // the King of the Hill marker window
  std::unique_ptr<GametypeDetector> gametype;
  // The column's and the marker's pictures kept between frames (fresh with each asset set), and where each
  // window was last sent its memo's picture, none once it was sent anything else: a frame that changes
  // neither picture nor place sends the window no picture.
  ColumnMemo column;
  HillMemo hill;
  std::optional<std::pair<int, int>> column_sent, hill_sent;
  // Learning maps and banners from what the looks find; off until it has a store. The fingerprint of the
  // loading test's diagram waits here for the test's verdict.
  SceneLearning scenes;
  Matrix loading_test_print;
  // The loading test a look left for the next frame, and the game area it was started on.
  std::optional<LoadingTest> loading_test;
  GameArea loading_test_area{};
  // The player's clock-learning session, when there is one (owned elsewhere): fed the clock region every
  // frame while it captures.
  ClockLearnSession* learning = nullptr;
  // Stamps the learner's captures as each is taken: a steady clock, since a wall-clock step or the
  // frame's earlier work would misplace the clock's turns. Not set, the frame's own time is used.
  std::function<double()> capture_clock;
  // Where the game is found and captured, and the folder the asset set is built from; both outlive the
  // parts.
  const Screen* screen = nullptr;
  const AssetFolder* folder = nullptr;
};

// What the HUD frame has read of the game, and when it last looked for each thing: kept from frame to
// frame and used by nothing else. What the player and the frame share (the map's state, the notices)
// stays in AppState.
struct HudReading {
  double last_clock_poll = 0;
  SyncState sync_state = SyncState::none;
  double last_synced_at = 0;
  double no_clock_since = 0;
  // A clock was read since the match started: only then does a clock that goes away end the match.
  bool clock_read_in_match = false;
  double last_map_poll = 0;
  // Loading screens in a row that named no map.
  int unplaced = 0;
  double last_banner_poll = 0;
  std::optional<std::string> last_banner;
  double last_gt_poll = 0;
  std::optional<bool> is_koth;
};

using WindowFactory = std::function<std::unique_ptr<LayeredWindow>()>;

// Creates the HUD objects in their start-up order: the column window, the clock reader (only when
// "auto_sync" is on), the map detector, the banner detector, the hill window, the gametype detector.
// Throws what the failing part threw; the windows made before it are destroyed with the parts.
HudParts make_hud_parts(const Settings& cfg, const Screen& screen, const AssetFolder& folder,
                        const WindowFactory& make_window);

// Makes the readers again from `folder` (after learned files were written or forgotten) and drops the
// drawing assets, which the next frame builds from it; the windows stay, and a clock reader is made only
// when there was one (start-up decides). All or nothing: when a reader cannot be made this throws and
// `hud` keeps its readers and folder. `folder` outlives the parts.
void reload_hud_readers(HudParts& hud, const AssetFolder& folder);

// How much to draw.
HudMode hud_mode(const Settings& cfg, const AppState& state, bool running);

// One loading-screen look at most every MAP_POLL_SECS: the map it recognises, or nothing. When the
// diagram names no map under a loading screen's blue logo, the loading test (and with it the count of
// unplaced loading screens) is left in `hud.loading_test` for the next frame, so that no frame holds both
// halves of the look.
std::optional<std::string> detect_map(HudParts& hud, HudReading& reading, AppState& state,
                                      const Settings& cfg, double now, const GameArea& area, bool running);
// One banner look at most every BANNER_POLL_SECS inside the banner windows: a banner not yet acted on.
std::optional<std::string> detect_banner(HudParts& hud, HudReading& reading, const TimerModel& model,
                                         const Settings& cfg, double now, const GameArea& area);
// Whether a banner can be on screen: after the start, while no clock shows, or with 55 to 70 s, 25 to
// 40 s or at most 3 s on the clock.
bool banner_worth_checking(const TimerModel& model, const HudReading& reading, double now);

// One HUD frame at wall-clock time `now`. Throws on failures it does not handle itself (an asset set
// that cannot be built, a composer or window error, an absurd game window); the frame's guard logs
// those and hides the column.
void render_hud(HudParts& hud, HudReading& reading, AppState& state, TimerModel& model, const Settings& cfg,
                double now);

}  // namespace quorvel
