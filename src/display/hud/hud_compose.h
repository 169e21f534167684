#pragma once
// The HUD pictures: the column of countdowns anchored to a spot of the game's own HUD (compose) and the
// King of the Hill marker (compose_hill), each one RGBA image with straight alpha plus where its top-left
// corner goes relative to the game area. Geometry is in pixels of the 2560 x 1440 reference game area,
// scaled by the game area's height / 1440.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "display/hud/hud_assets.h"
#include "image/image.h"
#include "timer/timer_model.h"

namespace quorvel {

inline constexpr double FLASH_PERIOD = 0.75;
inline constexpr double TILT_SLOPE = 0.06269;
inline constexpr double TILT_DEG = 3.5871780859598448;  // atan(TILT_SLOPE) in degrees

inline constexpr int ROW_PITCH = 46;
inline constexpr int PAD_X = 14;
inline constexpr int PAD_Y = 12;
inline constexpr int ICON_GAP = 9;
inline constexpr int BAR_TOP_GAP = 5;
inline constexpr int BAR_H = 3;
inline constexpr int DOT_OFFSET = 11;
inline constexpr int DOT_RADIUS = 3;
inline constexpr int NAME_CELL_EXTRA = 26;
inline constexpr int BAR_END_INSET = 10;
inline constexpr int SCRIM_RADIUS = 10;
inline constexpr double SHADOW_BLUR = 2.5;
inline constexpr int SHADOW_ALPHA = 190;
inline constexpr double SHADOW_GAIN = 1.6;
inline constexpr int SCRIM_ALPHA = 0;

inline constexpr int HILL_LEFT = 2120;
inline constexpr int HILL_RIGHT = 2362;
inline constexpr int HILL_TOP = 1086;
inline constexpr int HILL_BAR_H = 5;
inline constexpr std::string_view HILL_PREFIX = "HILL \xE2\x86\x92 ";
inline constexpr double HILL_WARN_SHARE = 0.12;

inline constexpr std::string_view DOT = "\xE2\x80\xA2";  // the bullet, U+2022
// How the column's clock stands with the game's: read from the screen just now, coasting on the last
// read, or never read. The map name dims as it goes, and a dot stands beside it for none.
enum class SyncState { synced, coasting, none };
// The state a word names ("synced", "coasting", "none"), or nothing.
std::optional<SyncState> sync_state_named(std::string_view word);

struct Anchor {
  std::string_view key;
  int left = 0;
  int right = 0;
  int top = 0;  // where the top of the map name's ink lies
  bool horizontal = false;
};
inline constexpr Anchor ANCHORS[] = {
    {"weapon-right", 2400, 2535, 78, false},
    {"grenade-left", 18, 150, 84, false},
    {"shield-above", 955, 1655, 44, true},
};
// The anchor of a key, or nullptr when it is not one of ANCHORS.
const Anchor* find_anchor(std::string_view key);

// The name shown for a map: the catalogue's maps in capitals, DOT as itself, anything else upper-cased.
std::string map_name(std::string_view map_id);

struct HudRow {
  std::string key;    // the item's key; chooses the icon
  std::string value;  // "2:15" (drawn with the clock's glyphs) or "UP" (letters)
  double fill = 0;    // bar fill, 0 to 1; clamped when drawn, NaN counts as 0
  bool up = false;
  bool warn = false;
};

// One row per item of the model, in its item order, at the model's current game time.
std::vector<HudRow> rows_for(const TimerModel& model);
std::vector<HudRow> rows_for(const ModelSnapshot& snapshot);

// An image and where its top-left corner goes, in screen pixels from the game area's top-left corner.
struct HudImage {
  RgbaImage image;
  int dx = 0;
  int dy = 0;
};

// The notice line: what the overlay is doing, or what stops it, in the HUD's letter font. A fault is
// drawn in the strip's amber (OV_AMBER), anything else in HUD_BLUE.
struct HudNotice {
  std::string text;
  bool fault = false;
  friend bool operator==(const HudNotice&, const HudNotice&) = default;
};

// The notice's lines: at most NOTICE_MAX_LINES, none wider than NOTICE_MAX_W, one ROW_PITCH and
// NOTICE_GAP below the column's last line and NOTICE_LINE_PITCH from each other. Right-aligned under a column
// on the right half of the game area, left-aligned on the left half, centred under a horizontal line: it
// grows away from the screen's edge, and anchored at the top of the game area it stays clear of the clock.
inline constexpr int NOTICE_MAX_W = 440;
inline constexpr int NOTICE_MAX_LINES = 2;
inline constexpr int NOTICE_LINE_PITCH = 32;
inline constexpr int NOTICE_GAP = 10;
inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026, ends a notice cut short

// What compose() drew of a row's bar (or compose_hill() of the marker's): its length in pixels and the
// filled part's, -1 when nothing is filled. Another fill changes the picture only where bar_drawn() of
// the same length gives another answer.
struct BarDrawn {
  int span = 0;
  int filled = -1;
  friend bool operator==(const BarDrawn&, const BarDrawn&) = default;
};
BarDrawn bar_drawn(int span, double fill);

struct ComposeOptions {
  SyncState sync_state = SyncState::synced;
  double scale = 1.0;
  const Assets* assets = nullptr;  // built for `scale` from the shipped folder when not given
  std::string_view anchor = "weapon-right";
  double scrim_alpha = SCRIM_ALPHA;
  bool tilt = true;
  double phase = 0.0;                     // flash phase in [0, 1): the warning colour dims from 0.5 on
  bool idle = false;                      // only the map-name line
  const HudNotice* notice = nullptr;      // drawn under the column when given
  std::vector<BarDrawn>* bars = nullptr;  // when given, set to what was drawn of each row's bar
};

// Fails (std::invalid_argument) for an anchor outside ANCHORS or a sync state other than the three.
HudImage compose(const std::vector<HudRow>& rows, std::string_view map_id,
                 const ComposeOptions& options = {});

// The notice alone, where the column would stand: its first line's ink starts at the anchor's top. Tilted
// like the column would be (about the centre of the column's picture without rows).
HudImage compose_notice(const HudNotice& notice, const ComposeOptions& options = {});

// A notice's text as the lines it is drawn in: words wrapped to fit `max_width` pixels of the asset set's
// letter font, a word wider than that cut, and what does not fit in NOTICE_MAX_LINES cut short with
// ELLIPSIS. No lines for an empty text.
std::vector<std::string> notice_lines(std::string_view text, const Assets& assets, int max_width);

// The hill marker: "HILL → <next_name>" over a bar holding the share of the hill's time left.
HudImage compose_hill(std::string_view next_name, double fill, double scale = 1.0,
                      const Assets* assets = nullptr, bool tilt = true, BarDrawn* bar = nullptr);

// The column's and the hill marker's pictures kept from frame to frame, composed again only when what
// they show differs: a row's text, icon or warning, the flash's half while a row warns, a bar's filled
// pixels, the map's name, the options, the notice. A frame in which nothing of that changed draws, turns
// and premultiplies nothing, and need send its window nothing. The key holds the asset set's address: a
// set built in place of another comes with fresh memos.
class ColumnMemo {
 public:
  // compose(rows, map_id, options)'s picture; `changed` says whether it may differ from the one handed
  // out before (true the first time). options.bars is not used.
  const HudImage& picture(const std::vector<HudRow>& rows, std::string_view map_id,
                          const ComposeOptions& options, bool& changed);

 private:
  struct Key {
    std::vector<HudRow> rows;  // the rows drawn; fills left out, the bars stand for them
    std::string map_id;
    SyncState sync_state = SyncState::synced;
    std::string anchor;
    double scale = 0, scrim_alpha = 0;
    const Assets* assets = nullptr;
    bool tilt = false, idle = false, first_half = false;
    std::optional<HudNotice> notice;
    bool operator==(const Key&) const;
  };
  std::optional<Key> key_;
  std::vector<BarDrawn> bars_;  // one a row drawn
  HudImage picture_;
};

class HillMemo {
 public:
  // compose_hill(next_name, fill, scale, assets, tilt)'s picture, `changed` as ColumnMemo's.
  const HudImage& picture(std::string_view next_name, double fill, double scale, const Assets* assets,
                          bool tilt, bool& changed);

 private:
  std::optional<std::tuple<std::string, double, const Assets*, bool>> key_;
  BarDrawn bar_;
  bool warn_ = false;
  HudImage picture_;
};

// The asset set compose builds when none is given: the shipped folder at scale. Throws like Assets.
void set_default_asset_folder(std::shared_ptr<const AssetFolder> folder);

}  // namespace quorvel
