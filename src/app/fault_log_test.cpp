#include "app/fault_log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test_support::TempDir;

TEST(FaultLog, TrimKeepsTheTailOnlyAboveTheLimit) {
  struct Case {
    std::size_t size;
    bool trimmed;
  };
  static const Case cases[] = {{300000, true}, {262144, false}, {262145, true}, {10, false}};
  for (const Case& c : cases) {
    TempDir dir;
    auto log = dir / "overlay_fault.log";
    std::string data(c.size, 'a');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    TempDir::write(log, data);
    EXPECT_EQ(_trim_fault_log(log), c.trimmed) << c.size;
    std::string want = c.trimmed ? "[earlier entries trimmed]\n" + data.substr(data.size() - 131072) : data;
    EXPECT_EQ(TempDir::read(log), want) << c.size;
  }
}

TEST(FaultLog, TrimOfAMissingFileDoesNothing) {
  TempDir dir;
  EXPECT_FALSE(_trim_fault_log(dir / "none.log", 4));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.log"));
}

TEST(FaultLog, HeaderAndErrorEntryForm) {
  EXPECT_EQ(fault_log_header("1.8.39", "2026-12-15 12:00:00", 42),
            "\r\n===== 1.8.39 started 2026-12-15 12:00:00 pid=42 =====\r\n");
  TempDir dir;
  _log_fault(dir.path(), "std::runtime_error: no glyphs\nat frame");
  _log_fault(dir.path(), "second");
  std::string log = TempDir::read(dir / "overlay_error.log");
  ASSERT_EQ(log.rfind("\r\n--- ", 0), 0u) << log;
  EXPECT_NE(log.find(" ---\r\nstd::runtime_error: no glyphs\r\nat frame\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" ---\r\nsecond\r\n"), std::string::npos) << log;
  EXPECT_EQ(local_time_text().size(), 19u);
}

TEST(FaultLog, AnUnwritableDirectoryIsIgnored) {
  TempDir dir;
  _log_fault(dir / "missing" / "deeper", "lost");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace quorvel
