/*
 * Runs the log functions against real files in a temporary directory and compares the bytes that
 * end up on disk, CR LF line ends included. The free functions are checked for trimming, layout
 * and quiet failure. For ErrorLog, a helper splits the file back into descriptions, so that the
 * limits on entry count, entry length and file size can be checked exactly.
 */
#include "fault/fault_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test_support::TempDir;

TEST(FaultLog, TrimKeepsTheTailOnlyAboveTheLimit) {
  struct Case {
    std::size_t size;
    bool trimmed;
  };
  // The limit itself is still allowed: 262144 bytes stay untouched, while 262145 are cut to the
  // marker and the last 131072.
  static const Case cases[] = {{300000, true}, {262144, false}, {262145, true}, {10, false}};
  for (const Case& c : cases) {
    TempDir dir;
    auto log = dir / "overlay_fault.log";
    std::string data(c.size, 'a');
    // A repeating alphabet instead of one letter, so a tail taken from a slightly wrong offset
    // fails the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    TempDir::write(log, data);
    EXPECT_EQ(trim_fault_log(log), c.trimmed) << c.size;
    std::string want = c.trimmed ? "[earlier entries trimmed]\n" + data.substr(data.size() - 131072) : data;
    EXPECT_EQ(TempDir::read(log), want) << c.size;
  }
}

TEST(FaultLog, TrimOfAMissingFileDoesNothing) {
  TempDir dir;
  EXPECT_FALSE(trim_fault_log(dir / "none.log", 4));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.log"));
}

TEST(FaultLog, HeaderAndErrorEntryForm) {
  EXPECT_EQ(fault_log_header("1.8.39", "2026-12-15 12:00:00", 42, "per-monitor-v2"),
            "\r\n===== 1.8.39 started 2026-12-15 12:00:00 pid=42 dpi=per-monitor-v2 =====\r\n");
  TempDir dir;
  // The bare line feed inside the description has to come out as CR LF.
  log_fault(dir.path(), "std::runtime_error: no glyphs\nat frame");
  log_fault(dir.path(), "second");
  std::string log = TempDir::read(dir / "overlay_error.log");
  ASSERT_EQ(log.rfind("\r\n--- ", 0), 0u) << log;
  EXPECT_NE(log.find(" ---\r\nstd::runtime_error: no glyphs\r\nat frame\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" ---\r\nsecond\r\n"), std::string::npos) << log;
  EXPECT_EQ(local_time_text().size(), 19u);
}

// The entries of an error log: the text between each "--- time ---" line and the next entry.
std::vector<std::string> entries(const std::string& log) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = log.find(" ---\r\n", at)) != std::string::npos) {
    at += 6;
    std::size_t end = log.find("\r\n\r\n--- ", at);
    // The last entry has no successor to end it, so its own closing CR LF is taken off by the size
    // minus 2.
    out.push_back(log.substr(at, (end == std::string::npos ? log.size() - 2 : end) - at));
  }
  return out;
}

TEST(ErrorLog, StopsAfterTheRunsBudgetWithALineSayingSo) {
  TempDir dir;
  ErrorLog log(dir.path());
  // Ten calls more than the budget of 100; the file must still end up with 101 entries, the
  // closing line being the last.
  for (int i = 0; i < ERROR_LOG_RUN_MAX + 10; ++i) log.record("tick: std::logic_error: " + std::to_string(i));
  std::vector<std::string> all = entries(TempDir::read(dir / "overlay_error.log"));
  ASSERT_EQ(all.size(), static_cast<std::size_t>(ERROR_LOG_RUN_MAX) + 1);
  EXPECT_EQ(all.front(), "tick: std::logic_error: 0");
  EXPECT_EQ(all[ERROR_LOG_RUN_MAX - 1], "tick: std::logic_error: " + std::to_string(ERROR_LOG_RUN_MAX - 1));
  EXPECT_EQ(all.back(), "further errors of this run are not logged");
}

TEST(ErrorLog, CutsALongDescriptionAndAnOversizedFileFromEarlierRuns) {
  TempDir dir;
  auto file = dir / "overlay_error.log";
  TempDir::write(file, std::string(FAULT_LOG_MAX + 1, 'x'));
  ErrorLog log(dir.path());
  std::string kept = TempDir::read(file);
  EXPECT_EQ(kept.size(), std::string("[earlier entries trimmed]\n").size() + FAULT_LOG_MAX / 2);
  log.record(std::string(ERROR_ENTRY_MAX + 500, 'e'));
  // Skips what the constructor kept, so that only the newly recorded entry is parsed.
  std::vector<std::string> all = entries(TempDir::read(file).substr(kept.size()));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], std::string(ERROR_ENTRY_MAX, 'e') + "...");
}

TEST(ErrorLog, DescribesAnErrorByStepTypeAndText) {
  try {
    throw std::out_of_range("slot 4");
  } catch (const std::exception& e) {
    std::string text = describe_error("strip", e);
    // Where throw sites are tracked, the frames follow on lines of their own.
    EXPECT_EQ(text.substr(0, text.find('\n')), "strip: std::out_of_range: slot 4");
  }
}

TEST(FaultLog, AnUnwritableDirectoryIsIgnored) {
  TempDir dir;
  // Must neither throw nor create the directories on the way.
  log_fault(dir / "missing" / "deeper", "lost");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace quorvel
