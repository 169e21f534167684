// clock-learning-accuracy: learns the clock's digits from runs of captures drawn by the font clock (a
// renderer that shares nothing with the simulator's clock or the glyph files), for every digit set, game
// height, capture rate, kind of scene and turn timing, and prints for each run whether it learned (or
// why not) and, with what it learned, the right, empty and wrong single reads of held-back captures
// beside those of the set's own glyph files. Then a grid: digit set x height x rate, runs learned of
// runs made, and wrong reads. Exit status 1 when a learned set reads a held-back capture wrong.
//   clock-learning-accuracy [--set TEXT] [--height H] [--rate R] [--scenes 0|1|2] [--seconds S] [--dump DIR]
//   [--pictures DIR]
// --dump writes each learned set's glyph files; --pictures one held-back capture of each set and height.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gamesim/font_clock_learning.h"
#include "image/png.h"

using namespace quorvel;
using namespace quorvel::fontclock;

namespace {

std::string tally_text(const ReadTally& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%2d %2d %2d", t.right, t.none, t.wrong);
  return buf;
}

void dump(const std::filesystem::path& dir, const LearnedGlyphs& glyphs) {
  std::filesystem::create_directories(dir / "glyphs");
  for (const auto& [path, bytes] : glyphs.files()) std::ofstream(dir / path, std::ios::binary) << bytes;
}

std::string slug(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only_set;
  std::vector<int> heights = {1080, 1440, 2160};
  std::vector<double> rates = {1, 2, 5, 10};
  std::vector<Scenes> scenes = {Scenes::every_capture, Scenes::every_few_seconds, Scenes::mostly_still};
  std::string dump_dir, pictures_dir;
  double seconds = LearningCase{}.seconds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--set" && i + 1 < argc)
      only_set = argv[++i];
    else if (arg == "--height" && i + 1 < argc)
      heights = {std::atoi(argv[++i])};
    else if (arg == "--rate" && i + 1 < argc)
      rates = {std::atof(argv[++i])};
    else if (arg == "--scenes" && i + 1 < argc)
      scenes = {static_cast<Scenes>(std::atoi(argv[++i]))};
    else if (arg == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (arg == "--dump" && i + 1 < argc)
      dump_dir = argv[++i];
    else if (arg == "--pictures" && i + 1 < argc)
      pictures_dir = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: clock-learning-accuracy [--set TEXT] [--height H] [--rate R] [--scenes 0|1|2] "
                   "[--seconds S] [--dump DIR] [--pictures DIR]\n");
      return 2;
    }
  }
  std::unique_ptr<AssetFolder> shipped;
  if (std::filesystem::exists(std::filesystem::path(QUORVEL_ASSET_DIR) / "glyphs" / "0.png"))
    shipped = AssetFolder::directory(QUORVEL_ASSET_DIR);
  int wrong = 0;
  struct Cell {
    int runs = 0, learned = 0, wrong = 0, corroborated = 0;
  };
  std::map<std::string, std::map<std::pair<int, double>, Cell>> grid;
  std::vector<std::string> order;
  std::printf("%-28s %5s %4s %-26s %-25s %-60s | learned r/n/w | own r/n/w\n", "digit set", "height", "rate",
              "scenes", "turns", "outcome");
  for (const DigitSet& set : digit_sets(shipped.get())) {
    if (!only_set.empty() && set.name.find(only_set) == std::string::npos) continue;
    order.push_back(set.name);
    const MemoryAssetFolder own = own_glyphs(set);
    for (const int gh : heights) {
      const std::vector<HeldBack> captures = held_back(set, gh);
      if (!pictures_dir.empty()) {
        std::filesystem::create_directories(pictures_dir);
        std::ofstream(
            std::filesystem::path(pictures_dir) / (slug(set.name) + "_" + std::to_string(gh) + ".png"),
            std::ios::binary)
            << encode_png(captures.front().capture);
      }
      std::vector<std::string> own_wrong;
      const ReadTally own_tally = read_held_back(captures, gh, own, &own_wrong);
      for (const std::string& w : own_wrong)
        std::fprintf(stderr, "%s %d, own glyph files: %s\n", set.name.c_str(), gh, w.c_str());
      for (const double rate : rates)
        for (const Scenes sc : scenes)
          for (const Turns tu : {Turns::on_time, Turns::late_and_early}) {
            LearningCase c{gh, rate, sc, tu};
            c.seconds = seconds;
            c.start = static_cast<int>(rate) % 2 == 0 ? 727 : 194;  // 12:07 or 3:14
            const ClockLearning learning = learn(set, c);
            Cell& cell = grid[set.name][{gh, rate}];
            ++cell.runs;
            std::string outcome = learning.glyphs ? "learned " + learning.glyphs->learned() : learning.reason;
            std::string reads = "  -  -  -";
            if (learning.glyphs) {
              ++cell.learned;
              std::vector<std::string> wrong_reads;
              const ReadTally t =
                  read_held_back(captures, gh, learned_glyphs(*learning.glyphs), &wrong_reads);
              for (const std::string& w : wrong_reads)
                std::fprintf(stderr, "%s %d at %g a second, learned: %s\n", set.name.c_str(), gh, rate,
                             w.c_str());
              cell.wrong += t.wrong;
              cell.corroborated += t.corroborated_wrong;
              wrong += t.wrong;
              reads = tally_text(t);
              if (!dump_dir.empty()) {
                char name[160];
                std::snprintf(name, sizeof name, "%s_%d_%g_%d_%d", slug(set.name).c_str(), gh, rate,
                              static_cast<int>(sc), static_cast<int>(tu));
                dump(std::filesystem::path(dump_dir) / name, *learning.glyphs);
              }
            }
            if (outcome.size() > 60) outcome.resize(60);
            std::printf("%-28s %5d %4g %-26s %-25s %-60s | %s      | %s\n", set.name.c_str(), gh, rate,
                        scenes_name(sc), turns_name(tu), outcome.c_str(), reads.c_str(),
                        tally_text(own_tally).c_str());
            std::fflush(stdout);
          }
    }
  }
  std::printf(
      "\nruns learned / runs made (wrong single held-back reads with what was learned / wrong corroborated "
      "ones)\n%-28s",
      "digit set");
  for (const int gh : heights)
    for (const double rate : rates) std::printf(" %6d@%-4g", gh, rate);
  std::printf("\n");
  for (const std::string& name : order) {
    std::printf("%-28s", name.c_str());
    for (const int gh : heights)
      for (const double rate : rates) {
        const Cell& cell = grid[name][{gh, rate}];
        char buf[40];
        std::snprintf(buf, sizeof buf, "%d/%d(%d/%d)", cell.learned, cell.runs, cell.wrong,
                      cell.corroborated);
        std::printf(" %11s", buf);
      }
    std::printf("\n");
  }
  return wrong > 0 ? 1 : 0;
}
