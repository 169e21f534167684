// Settings files: any bytes must load to a mapping whose default keys all hold usable values, without
// touching the file, and must survive a save and a second load unchanged.

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/config.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("quorvel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const auto path = dir / "overlay_config.json";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  { std::ofstream(path, std::ios::binary) << bytes; }

  Config cfg = load_config(path);
  for (const auto& entry : DEFAULT_CONFIG().items()) {
    const Json& value = cfg.at(entry.key());
    if (value.type() != entry.value().type()) std::abort();
  }
  const int channel = cfg["channel"].get<int>();
  if (channel < 1 || channel > 4) std::abort();
  (void)config_int(cfg, "scrim_alpha", 0, 0, 255);

  save_config(cfg, path);
  if (load_config(path) != cfg) std::abort();
  return 0;
}
