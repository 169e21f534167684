// Platform facts where there is no Windows: no DPI setting, every copy may run, nothing to show, and no
// files shipped inside the program.
#include "app/process.h"

namespace quorvel {

std::string enable_dpi_awareness() {
  return "none";
}

std::string dpi_awareness_granted() {
  return "none";
}

std::unique_ptr<InstanceToken> claim_single_instance() {
  return std::make_unique<InstanceToken>();
}

void show_already_running() {}

std::unique_ptr<AssetFolder> shipped_files() {
  return std::make_unique<MemoryAssetFolder>();
}

}  // namespace quorvel
