/*
 * Decides what the settings window shows and what Save does, with plain values in and out. On Save
 * all texts are validated first; errors are turned into help lines, a message and a page to open,
 * and the live settings stay as they were. Without errors the cleaned values are merged, then
 * written, then handed to the callback, in that order.
 */
#include "settings/settings_form.h"

#include <algorithm>

#include "settings/validate.h"
#include "timer/catalogue.h"

namespace quorvel {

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

// Defined by exclusion: a new FieldKind counts as a drop-down until it is listed here, and then
// needs its choices in field_choices.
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
      return list(IDLE_MODES);
    case FieldKind::yesno:
      return {"yes", "no"};
    case FieldKind::hill:
      return list(HILL_MODES);
    case FieldKind::map:
      return map_keys();
    case FieldKind::style:
      return list(STYLES);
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

std::string field_start_text(const Settings& s, const SettingsField& field) {
  // Requires a row with a value function, which each row of SETTINGS_FIELDS has. Strings are taken
  // out directly because dump() would put quotes around them.
  const Json value = field.value(s);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

ColouredText help_line(const SettingsField& field) {
  return {std::string(field.help), UI_DIM};
}

ColouredText rights_line(bool game_outranks) {
  if (!game_outranks) return {"", UI_AMBER};
  return {std::string(GAME_OUTRANKS_WARNING), UI_AMBER};
}

// Expects at least one tab; save_settings calls it only when there is an error.
std::string check_tabs_message(std::span<const std::size_t> tabs) {
  std::string names;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) names += " and ";
    names += SETTINGS_TABS[tabs[i]].name;
  }
  return "Check the " + names + (tabs.size() > 1 ? " tabs." : " tab.");
}

SaveOutcome save_settings(Settings& s, const std::map<std::string, std::string>& texts,
                          const std::function<bool(const Settings&)>& write,
                          const std::function<void(const Settings&)>& on_save) {
  Validation v = validate_config(texts);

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
    // The key comes from SETTINGS_FIELDS, which the tabs cover completely, so there is always an
    // index to take.
    std::size_t tab = *tab_of(field.key);
    if (std::find(tabs_in_error.begin(), tabs_in_error.end(), tab) == tabs_in_error.end()) {
      tabs_in_error.push_back(tab);
    }
  }
  out.cleaned = std::move(v.values);
  if (!tabs_in_error.empty()) {
    std::sort(tabs_in_error.begin(), tabs_in_error.end());
    out.message = {check_tabs_message(tabs_in_error), UI_AMBER};
    // Room, index 0, is skipped: errors on tabs 0 and 1 open page 1, and an error on Room alone
    // leaves the page unset.
    for (std::size_t tab : tabs_in_error) {
      if (tab > 0) {
        out.page = tab;
        break;
      }
    }
    return out;
  }
  merge_fields(s, out.cleaned);
  // Without a write function the save counts as written. A failed write does not stop on_save,
  // which gets the cleaned values rather than the merged s.
  out.written = !write || write(s);
  if (on_save) on_save(out.cleaned);
  out.saved = true;
  out.message = out.written ? ColouredText{std::string(SAVED_MESSAGE), UI_GREEN}
                            : ColouredText{std::string(UNWRITTEN_MESSAGE), UI_AMBER};
  return out;
}

}  // namespace quorvel
