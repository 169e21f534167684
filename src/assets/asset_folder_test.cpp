#include "assets/asset_folder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

TEST(AssetFolder, DirectoryAndMemoryFoldersAgree) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir / "maps");
  test_support::TempDir::write(dir / "maps" / "pit.npy", "P");
  test_support::TempDir::write(dir / "maps" / "guardian.npy", "G");
  test_support::TempDir::write(dir / "secret.txt", "S");
  MemoryAssetFolder memory;
  memory.add("maps/pit.npy", "P");
  memory.add("maps/guardian.npy", "G");
  memory.add("secret.txt", "S");
  auto disk = AssetFolder::directory(dir.path() / "maps" / "..");
  for (const AssetFolder* folder :
       {static_cast<const AssetFolder*>(disk.get()), static_cast<const AssetFolder*>(&memory)}) {
    EXPECT_EQ(folder->list("maps"), (std::vector<std::string>{"guardian.npy", "pit.npy"}));
    EXPECT_EQ(folder->read("maps/pit.npy"), "P");
    EXPECT_EQ(folder->read("maps/none.npy"), std::nullopt);
    EXPECT_TRUE(folder->list("icons").empty());
  }
  for (const char* escape :
       {"../secret.txt", "maps/../secret.txt", "/etc/passwd", "maps//pit.npy", "C:x", ""}) {
    EXPECT_EQ(AssetFolder::directory(dir.path() / "maps")->read(escape), std::nullopt) << escape;
  }
}

}  // namespace
}  // namespace quorvel
