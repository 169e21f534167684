#include "match_script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvel::fakegame {
namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();
constexpr double FRAME_SECS = ENTRANCE_SECS / ENTRANCE_FRAMES;

// Whole entrance frames shown `since` seconds after a banner appeared; the nudge keeps a moment given in
// decimal (12.1 s) on the frame it names despite rounding.
double frames_in(double since) {
  return std::floor(since / FRAME_SECS + 1e-9);
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<double> number(std::string_view s) {
  double v = 0;
  const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc{} || end != s.data() + s.size() || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

double duration(const Step& s) {
  if (s.secs) return *s.secs;
  return s.phase == Phase::match ? s.clock_start + GAME_OVER_SECS : FOREVER;
}

struct Banner {
  const char* label;
  double start;  // seconds into the step
  double secs;
};

// The banners of a clock step, in the order they appear.
std::vector<Banner> banners(const Step& s) {
  std::vector<Banner> out;
  if (s.clock_start >= 60) out.push_back({"one_minute", s.clock_start - 60.0, BANNER_SECS});
  if (s.clock_start >= 30) out.push_back({"thirty_seconds", s.clock_start - 30.0, BANNER_SECS});
  out.push_back({"game_over", static_cast<double>(s.clock_start), GAME_OVER_SECS});
  return out;
}

// The step shown at t and how far into it t lies; step -1 once every step has ended.
std::pair<int, double> locate(const std::vector<Step>& steps, double t) {
  double start = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const double d = duration(steps[i]);
    if (t < start + d) return {static_cast<int>(i), t - start};
    start += d;
  }
  return {-1, t - start};
}

double step_start(const std::vector<Step>& steps, int index) {
  double start = 0;
  for (int i = 0; i < index; ++i) start += duration(steps[static_cast<std::size_t>(i)]);
  return start;
}

}  // namespace

std::string_view phase_name(Phase p) {
  switch (p) {
    case Phase::menu:
      return "menu";
    case Phase::loading:
      return "loading";
    case Phase::match:
      return "match";
  }
  return "?";
}

std::vector<Step> parse_script(std::string_view text) {
  std::vector<Step> steps;
  for (const std::string_view item : split(text, ',')) {
    const auto parts = split(item, ':');
    const auto bad = [&] { return std::invalid_argument("bad script step \"" + std::string(item) + "\""); };
    Step step;
    std::size_t secs_at = 1;
    if (parts[0] == "menu") {
      step.phase = Phase::menu;
    } else if (parts[0] == "load" && parts.size() >= 2 && !parts[1].empty()) {
      step.phase = Phase::loading;
      step.map = parts[1];
      secs_at = 2;
    } else if (parts[0] == "clock" && parts.size() >= 2) {
      const auto start = number(parts[1]);
      if (!start || *start != std::floor(*start) || *start > 99 * 60 + 59) throw bad();
      step.phase = Phase::match;
      step.clock_start = static_cast<int>(*start);
      secs_at = 2;
    } else {
      throw bad();
    }
    if (parts.size() > secs_at + 1) throw bad();
    if (parts.size() == secs_at + 1) {
      step.secs = number(parts[secs_at]);
      if (!step.secs) throw bad();
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

Scene scene_at(const std::vector<Step>& steps, double t) {
  const auto [index, u] = locate(steps, t);
  Scene scene;
  scene.step = index;
  if (index < 0) return scene;
  const Step& s = steps[static_cast<std::size_t>(index)];
  scene.phase = s.phase;
  if (s.phase == Phase::loading) scene.map = s.map;
  if (s.phase != Phase::match) return scene;
  scene.clock = std::max(0, s.clock_start - static_cast<int>(std::floor(u)));
  for (const Banner& b : banners(s)) {
    if (u >= b.start && u < b.start + b.secs) {
      scene.banner = b.label;
      scene.banner_phase = std::min(1.0, frames_in(u - b.start) / ENTRANCE_FRAMES);
    }
  }
  return scene;
}

std::optional<double> next_change(const std::vector<Step>& steps, double t) {
  const auto [index, u] = locate(steps, t);
  if (index < 0) return std::nullopt;
  const Step& s = steps[static_cast<std::size_t>(index)];
  double next = duration(s);
  if (s.phase == Phase::match) {
    if (u < s.clock_start) next = std::min(next, std::floor(u) + 1);
    for (const Banner& b : banners(s)) {
      if (u < b.start) {
        next = std::min(next, b.start);
      } else if (u < b.start + ENTRANCE_SECS) {
        next = std::min(next, b.start + (frames_in(u - b.start) + 1) * FRAME_SECS);
      } else if (u < b.start + b.secs) {
        next = std::min(next, b.start + b.secs);
      }
    }
  }
  if (next == FOREVER) return std::nullopt;
  return step_start(steps, index) + next;
}

}  // namespace quorvel::fakegame
