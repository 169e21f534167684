#include "settings/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test_support::TempDir;

TEST(FileSystem, AFlushedWriteHoldsExactlyTheNewBytes) {
  static const std::string contents[] = {"", std::string("a\0b\r\n", 5), std::string(70000, 'z')};
  for (const std::string& bytes : contents) {
    TempDir dir;
    auto file = dir / "f.json";
    TempDir::write(file, std::string(100000, 'o'));
    ASSERT_TRUE(write_file_flushed(file, bytes)) << bytes.size();
    EXPECT_EQ(TempDir::read(file), bytes);
  }
}

TEST(FileSystem, WritingInPlaceOfADirectoryOrInAMissingOneFails) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  EXPECT_FALSE(write_file_flushed(dir / "sub", "x"));
  EXPECT_FALSE(write_file_flushed(dir / "missing" / "f", "x"));
  EXPECT_FALSE(write_file_replacing(dir / "missing" / "f", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(FileSystem, AReplacingWriteLeavesNoTemporaryBehind) {
  TempDir dir;
  auto file = dir / "overlay_config.json";
  TempDir::write(file, "old");
  ASSERT_TRUE(write_file_replacing(file, "new"));
  EXPECT_EQ(TempDir::read(file), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "overlay_config.json.tmp"));
}

}  // namespace
}  // namespace quorvel
