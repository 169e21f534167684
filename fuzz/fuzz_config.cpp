// Settings files: any bytes must give settings whose file holds the table's keys first, in their order,
// all holding usable values; its file text must be pure ASCII and give the same settings and the same
// bytes again. All in memory: writing the file is the unit tests' part.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/config.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Settings s = parse_config(std::string_view(reinterpret_cast<const char*>(data), size));
  const Json file = settings_json(s);
  const Json defaults = settings_json(DEFAULT_SETTINGS());
  auto at = file.begin();
  for (const auto& entry : defaults.items()) {
    if (at == file.end() || at.key() != entry.key() || at.value().type() != entry.value().type())
      std::abort();
    ++at;
  }
  if (s.channel < 1 || s.channel > 4) std::abort();
  if (s.scrim_alpha < 0 || s.scrim_alpha > 255) std::abort();
  if (!(s.opacity >= 0.2 && s.opacity <= 1.0) || !(s.scale >= 0.6 && s.scale <= 2.5)) std::abort();

  const std::string text = format_config(s);
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  }
  if (text.ends_with('\n')) std::abort();
  if (parse_config(text) != s) std::abort();
  if (format_config(parse_config(text)) != text) std::abort();
  return 0;
}
