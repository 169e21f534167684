// reader-shots OUT_DIR [--assets DIR]: writes the simulated screenshots the reader comparison runs on, at
// 1920 x 1080 and 2560 x 1440: match_H.png (a scene with the clock, a banner and the King of the Hill
// label, so every match reader finds its target) and loading_H.png (a map's loading screen). The clock is
// drawn in the asset folder's own digits, so the probe and a peer given the same folder read it.

#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/asset_folder.h"
#include "gamesim/gamesim.h"
#include "image/png.h"

using namespace quorvel;

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--assets")) {
    std::fprintf(stderr, "usage: reader-shots OUT_DIR [--assets DIR]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const sim::Glyphs glyphs =
      argc == 4 ? sim::load_glyphs(*AssetFolder::directory(argv[3])) : sim::standin_glyphs();
  for (const int gh : {1080, 1440}) {
    sim::Frame match(gh * 16 / 9, gh);
    match.backdrop(sim::Backdrop::scene, 3);
    sim::draw_clock(match, glyphs, 861);
    sim::draw_banner(match, "one_minute");
    sim::draw_gametype(match, "king");
    sim::Frame loading(gh * 16 / 9, gh);
    sim::draw_loading(loading, "narrows", 1);
    for (const auto& [name, frame] : {std::pair{"match", &match}, std::pair{"loading", &loading}}) {
      const std::filesystem::path path = out / (std::string(name) + "_" + std::to_string(gh) + ".png");
      if (!write_png(path, frame->image())) {
        std::fprintf(stderr, "reader-shots: cannot write %s\n", path.string().c_str());
        return 1;
      }
    }
  }
  return 0;
}
