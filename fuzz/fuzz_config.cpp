// Settings files: any bytes must give a mapping whose default keys come first, in their order, all
// holding usable values; its file text must be pure ASCII and give the same mapping again, and bringing
// it into range once more must change nothing. All in memory: writing the file is the unit tests' part.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/config.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Config cfg = parse_config(std::string_view(reinterpret_cast<const char*>(data), size));
  const Config& defaults = DEFAULT_CONFIG();
  auto at = cfg.begin();
  for (const auto& entry : defaults.items()) {
    if (at == cfg.end() || at.key() != entry.key() || at.value().type() != entry.value().type()) std::abort();
    ++at;
  }
  const int channel = cfg["channel"].get<int>();
  if (channel < 1 || channel > 4) std::abort();
  (void)config_int(cfg, "scrim_alpha", 0, 0, 255);
  (void)config_number(cfg, "opacity", 0.85, 0.0, 1.0);
  (void)config_text(cfg, "zeta", "");

  const std::string text = format_config(cfg);
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  }
  if (text.ends_with('\n')) std::abort();
  if (parse_config(text) != cfg) std::abort();
  Config again = cfg;
  normalise_config(again);
  if (again != cfg) std::abort();
  return 0;
}
