// The screen-reading files of the asset folder, drawn by the game simulator: the fingerprints of its
// loading screens and the banner and gametype crops, all as captured at a 1440-high game area.

#include "vision_assets.h"

#include <fstream>
#include <stdexcept>

#include "gamesim/gamesim.h"

namespace quorvel::assetgen {

void write_vision_assets(const std::filesystem::path& dir) {
  for (const auto& [relative, bytes] : sim::vision_asset_files()) {
    const std::filesystem::path path = dir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace quorvel::assetgen
