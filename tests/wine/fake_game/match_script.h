#pragma once
// The fake game's match script: what the game shows at each moment of a run, as a list of steps played
// one after the other. Portable, so the timing rules are tested natively; the Windows program only asks
// what to show now and when that next changes.
//
// A script is steps separated by commas:
//   menu[:SECS]             a menu (a plain scene, no clock)
//   load:MAP[:SECS]         the loading screen of MAP ("narrows", "construct", ...)
//   clock:START[:SECS]      the match clock counting down from START seconds, one a second; the
//                           "1 minute remaining" and "30 seconds remaining" banners when it shows 1:00 and
//                           0:30, and "Game over" at 0:00
// A step without SECS lasts for ever (menu, load) or until the game-over banner has gone (clock); the
// game shows a menu once the last step has ended.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fakegame {

inline constexpr double BANNER_SECS = 4.0;     // how long a timing banner stays
inline constexpr double GAME_OVER_SECS = 5.0;  // how long "Game over" stays before the step ends
inline constexpr double ENTRANCE_SECS = 0.4;   // a banner's entrance animation
inline constexpr int ENTRANCE_FRAMES = 8;      // drawn steps of the entrance animation

enum class Phase { menu, loading, match };
std::string_view phase_name(Phase p);

struct Step {
  Phase phase = Phase::menu;
  std::string map;             // loading
  int clock_start = 0;         // match
  std::optional<double> secs;  // none: see above
  friend bool operator==(const Step&, const Step&) = default;
};

// The steps of a script text; fails (std::invalid_argument) naming the bad step.
std::vector<Step> parse_script(std::string_view text);

// What the game shows at one moment.
struct Scene {
  Phase phase = Phase::menu;
  int step = -1;              // index of the step shown; -1 after the last step ended
  std::string map;            // loading
  std::optional<int> clock;   // match: seconds shown
  std::string banner;         // match: "one_minute", "thirty_seconds", "game_over" or empty
  double banner_phase = 1.0;  // entrance animation, 0 to 1, in ENTRANCE_FRAMES steps
  friend bool operator==(const Scene&, const Scene&) = default;
};

// The scene `t` seconds after the script started (t >= 0).
Scene scene_at(const std::vector<Step>& steps, double t);
// The first moment after `t` at which scene_at may give something else; none when nothing changes again.
std::optional<double> next_change(const std::vector<Step>& steps, double t);

}  // namespace quorvel::fakegame
