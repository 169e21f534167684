#include "settings/settings_form.h"

#include <algorithm>

#include "settings/validate.h"
#include "timer/catalogue.h"

namespace quorvel {

constinit const std::array<SettingsField, 29> SETTINGS_FIELDS = {{
    // Room
    {"name", "Your name", FieldKind::text, "Shows in the roster below so the squad can see who is where."},
    {"room", "Squad code", FieldKind::text,
     "Everyone sharing timers needs the same code. Leave it alone unless you want a private room."},
    {"channel", "Channel", FieldKind::channel,
     "Everyone on the same number shares one clock, so two teams can play different games at once."},
    // Overlay
    {"anchor", "Position on HUD", FieldKind::anchor,
     "Right of the weapon, left of the grenades, or across above the shields."},
    {"idle_mode", "Between matches", FieldKind::idle,
     "Out of a match the timers mean nothing; keep them out of the menus."},
    {"sound", "Beeps", FieldKind::yesno, ""},
    {"speech", "Spoken callouts", FieldKind::yesno, "Says the item and how long until it lands."},
    {"scale", "Size (0.6 - 2.5)", FieldKind::text, "Takes effect next launch."},
    // Detection
    {"auto_sync", "Read clock from screen", FieldKind::yesno,
     "Syncs the match clock off the HUD, so you never press start."},
    {"auto_map", "Detect map from loading screen", FieldKind::yesno,
     "Reads the map schematic as it loads, so you never press cycle map."},
    {"auto_banner", "Read Halo's own banners", FieldKind::yesno,
     "Uses the 1 minute, 30 seconds and Game over callouts as extra sync."},
    {"hill_timer", "King of the Hill timer", FieldKind::hill,
     "auto reads HARDCORE KING off the HUD and shows the hill only on KOTH. yes forces it on, no off."},
    {"map", "Fallback map", FieldKind::map,
     "Used only when map detection is off or has not seen a loading screen."},
    // Controls
    {"hotkey_powerup", "Powerup taken", FieldKind::key,
     "The one call the overlay cannot make for you.  HOLD it for 2 seconds to force the powerup timer to "
     "restart from now, even if the overlay thinks it is not up yet - that is how you re-sync when the "
     "clock has drifted from what you saw. Same gesture as holding the pad button."},
    {"hotkey_start", "Start / pause", FieldKind::key, ""},
    {"hotkey_reset", "Reset", FieldKind::key, ""},
    {"hotkey_hide", "Hide / show", FieldKind::key, ""},
    {"hotkey_map", "Cycle map", FieldKind::key, ""},
    {"hotkey_settings", "Open settings", FieldKind::key,
     "The overlay is click-through, so this is how you get back here."},
    {"hotkey_quit", "Quit overlay", FieldKind::key, ""},
    {"gamepad_powerup", "Powerup taken (pad)", FieldKind::pad,
     "DPAD_RIGHT by default: unbound in game and in the death cam. Avoid DPAD_UP and DPAD_DOWN, which "
     "change who you are spectating.  HOLD it for 2 seconds to force the powerup timer to restart from "
     "now, even if the overlay thinks it is not up yet - that is how you re-sync when the clock has "
     "drifted from what you just saw happen."},
    {"gamepad_start", "Start / pause (pad)", FieldKind::pad, ""},
    {"gamepad_reset", "Reset (pad)", FieldKind::pad, ""},
    {"gamepad_map", "Cycle map (pad)", FieldKind::pad, ""},
    // Advanced
    {"style", "Style", FieldKind::style,
     "hud follows Halo's HUD by itself. strip is the old draggable panel."},
    {"position", "Strip position", FieldKind::position,
     "Only applies to the old strip style. Ignored in hud."},
    {"background", "Strip background", FieldKind::background, "Only applies to the old strip style."},
    {"opacity", "Strip opacity (0.2 - 1.0)", FieldKind::text, "Only applies to the old strip style."},
    {"dashboard_url", "Dashboard URL", FieldKind::text,
     "Where the sync room lives. No reason to change this."},
}};

namespace {
constexpr std::span<const SettingsField> slice(std::size_t from, std::size_t count) {
  return std::span<const SettingsField>(SETTINGS_FIELDS).subspan(from, count);
}
}  // namespace

constinit const std::array<SettingsTab, 5> SETTINGS_TABS = {{
    {"Room", slice(0, 3)},
    {"Overlay", slice(3, 5)},
    {"Detection", slice(8, 5)},
    {"Controls", slice(13, 11)},
    {"Advanced", slice(24, 5)},
}};

std::string settings_title(std::string_view version, std::string_view window) {
  return "Quorvel Timer Overlay " + std::string(version) + " \u2014 " + std::string(window);
}

std::optional<std::size_t> tab_of(std::string_view key) {
  for (std::size_t t = 0; t < SETTINGS_TABS.size(); ++t) {
    for (const SettingsField& f : SETTINGS_TABS[t].fields) {
      if (f.key == key) return t;
    }
  }
  return std::nullopt;
}

bool is_drop_down(FieldKind kind) {
  return kind != FieldKind::text && kind != FieldKind::key && kind != FieldKind::pad;
}

std::vector<std::string> field_choices(FieldKind kind) {
  auto list = [](auto&& items) { return std::vector<std::string>(std::begin(items), std::end(items)); };
  switch (kind) {
    case FieldKind::channel:
      return {"1", "2", "3", "4"};
    case FieldKind::anchor:
      return list(ANCHOR_CHOICES);
    case FieldKind::idle:
      return {"shrink", "hide", "full"};
    case FieldKind::yesno:
      return {"yes", "no"};
    case FieldKind::hill:
      return {"auto", "yes", "no"};
    case FieldKind::map:
      return map_keys();
    case FieldKind::style:
      return {"hud", "strip"};
    case FieldKind::position:
      return list(POSITIONS);
    case FieldKind::background:
      return list(BACKGROUNDS);
    case FieldKind::text:
    case FieldKind::key:
    case FieldKind::pad:
      break;
  }
  return {};
}

std::string field_start_text(const Config& cfg, const SettingsField& field) {
  const Json* value = nullptr;
  if (cfg.is_object()) {
    auto it = cfg.find(std::string(field.key));
    if (it != cfg.end() && !it->is_null()) value = &*it;
  }
  if (value == nullptr) {
    std::vector<std::string> choices = field_choices(field.kind);
    return choices.empty() ? std::string() : choices.front();
  }
  return value->is_string() ? value->get<std::string>() : value->dump();
}

ColouredText help_line(const SettingsField& field) {
  return {std::string(field.help), UI_DIM};
}

ColouredText rights_line(bool game_outranks) {
  if (!game_outranks) return {"", UI_AMBER};
  return {std::string(GAME_OUTRANKS_WARNING), UI_AMBER};
}

std::string check_tabs_message(std::span<const std::size_t> tabs) {
  std::string names;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) names += " and ";
    names += SETTINGS_TABS[tabs[i]].name;
  }
  return "Check the " + names + (tabs.size() > 1 ? " tabs." : " tab.");
}

SaveOutcome save_settings(Config& cfg, const std::map<std::string, std::string>& texts,
                          const std::function<bool(const Config&)>& write,
                          const std::function<void(const Config&)>& on_save) {
  Json raw = Json::object();
  for (const auto& [key, text] : texts) raw[key] = text;
  Validation v = validate_config(raw);

  SaveOutcome out;
  out.help.reserve(SETTINGS_FIELDS.size());
  std::vector<std::size_t> tabs_in_error;
  for (const SettingsField& field : SETTINGS_FIELDS) {
    auto error = v.errors.find(std::string(field.key));
    if (error == v.errors.end()) {
      out.help.push_back(help_line(field));
      continue;
    }
    out.help.push_back({error->second, UI_AMBER});
    std::size_t tab = *tab_of(field.key);
    if (std::find(tabs_in_error.begin(), tabs_in_error.end(), tab) == tabs_in_error.end()) {
      tabs_in_error.push_back(tab);
    }
  }
  out.cleaned = std::move(v.values);
  if (!tabs_in_error.empty()) {
    std::sort(tabs_in_error.begin(), tabs_in_error.end());
    out.message = {check_tabs_message(tabs_in_error), UI_AMBER};
    for (std::size_t tab : tabs_in_error) {
      if (tab > 0) {
        out.page = tab;
        break;
      }
    }
    return out;
  }
  for (const auto& entry : out.cleaned.items()) cfg[entry.key()] = entry.value();
  out.written = !write || write(cfg);
  if (on_save) on_save(out.cleaned);
  out.saved = true;
  out.message = out.written ? ColouredText{std::string(SAVED_MESSAGE), UI_GREEN}
                            : ColouredText{std::string(UNWRITTEN_MESSAGE), UI_AMBER};
  return out;
}

}  // namespace quorvel
