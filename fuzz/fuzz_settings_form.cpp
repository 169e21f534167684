// The settings window's Save over any field texts: every field gets a help line; with an error nothing
// is written or changed, the message names the tabs in error and the page shown is the first notebook
// page among them; otherwise the settings are merged, in range, and the window showing them again and
// saving gives the same settings.
//
// Input: records of a field (one byte, its index among the fields) and its text (a length byte, then the
// bytes); then one byte whose low bit says whether the file could be written.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "settings/config.h"
#include "settings/settings_form.h"

using namespace quorvel;

namespace {

std::map<std::string, std::string> shown_texts(const Settings& cfg) {
  std::map<std::string, std::string> texts;
  for (const SettingsField& field : SETTINGS_FIELDS)
    texts[std::string(field.key)] = field_start_text(cfg, field);
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::map<std::string, std::string> texts;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t field = data[at], length = data[at + 1];
    at += 2;
    if (field >= SETTINGS_FIELDS.size()) break;
    const std::size_t n = std::min(length, size - at);
    texts[std::string(SETTINGS_FIELDS[field].key)] = std::string(reinterpret_cast<const char*>(data) + at, n);
    at += n;
  }
  const bool writable = at < size && (data[at] & 1) != 0;

  Settings cfg = parse_config(R"({"scrim_alpha": 96})");
  const Settings before = cfg;
  int writes = 0, saves = 0;
  const SaveOutcome out = save_settings(
      cfg, texts, [&](const Settings&) { return ++writes, writable; }, [&](const Settings&) { ++saves; });
  if (out.help.size() != SETTINGS_FIELDS.size()) std::abort();
  std::size_t errors = 0;
  for (const ColouredText& line : out.help) errors += line.colour == UI_AMBER;
  if (!out.saved) {
    if (errors == 0 || writes != 0 || saves != 0 || cfg != before || out.written) std::abort();
    if (!out.message.text.starts_with("Check the ") || out.message.colour != UI_AMBER) std::abort();
    std::optional<std::size_t> first_page;
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size() && !first_page; ++i) {
      const std::size_t tab = *tab_of(SETTINGS_FIELDS[i].key);
      if (out.help[i].colour == UI_AMBER && tab > 0) first_page = tab;
    }
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
      const std::size_t tab = *tab_of(SETTINGS_FIELDS[i].key);
      if (out.help[i].colour == UI_AMBER && tab > 0 && tab < *first_page) first_page = tab;
    }
    if (out.page != first_page) std::abort();
    return 0;
  }
  if (errors != 0 || writes != 1 || saves != 1 || out.written != writable) std::abort();
  if (cfg.scrim_alpha != 96 || settings_json(cfg)["scrim_alpha"] != 96 || cfg.x != before.x) std::abort();
  if (parse_config(format_config(cfg)) != cfg) std::abort();

  Settings again = cfg;
  const SaveOutcome second = save_settings(again, shown_texts(cfg), nullptr, nullptr);
  if (!second.saved || again != cfg || second.cleaned != out.cleaned) std::abort();
  return 0;
}
