// assetgen: draws the deterministic stand-in asset folder (overlay_assets) the build embeds.
// Usage: quorvel_assetgen OUTPUT_DIR

#include <exception>
#include <filesystem>
#include <iostream>

#include "hud_assets.h"
#include "vision_assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quorvel_assetgen OUTPUT_DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  try {
    quorvel::assetgen::write_hud_assets(dir);
    quorvel::assetgen::write_vision_assets(dir);
  } catch (const std::exception& e) {
    std::cerr << "assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
