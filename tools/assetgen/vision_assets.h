#pragma once
// The screen-reading files of the asset folder: maps/*.npy, banners/*.png, gametypes/king.png.

#include <filesystem>

namespace quorvel::assetgen {

// Writes the files under `dir` (creating the sub-folders); throws std::runtime_error when one cannot be
// written.
void write_vision_assets(const std::filesystem::path& dir);

}  // namespace quorvel::assetgen
