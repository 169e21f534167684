// The fatal-error report on a living process, and the throw sites kept for the error log.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "fault/fatal_report_win32.h"
#include "fault/fault_log.h"
#include "platform/win32_handles.h"
#include "support/temp_dir.h"

namespace {

// Counts the allocations made while armed. Replacing operator new for this test binary is the only
// way to see that the report takes nothing from the heap, whose lock a suspended thread may hold.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quorvel {
namespace {

using test_support::TempDir;

TEST(FatalReport, ListsEveryThreadWithoutTouchingTheHeap) {
  TempDir dir;
  auto path = dir / "overlay_fault.log";
  ScopedHandle log = adopt_file_handle(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(log);
  ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<DWORD> waiter_id{0};
  std::thread waiter([&] {
    waiter_id = GetCurrentThreadId();
    WaitForSingleObject(release.get(), INFINITE);
  });
  while (waiter_id == 0) Sleep(1);

  g_allocations = 0;
  g_counting = true;
  write_fatal_report(log.get(), "test crash", nullptr);
  g_counting = false;
  SetEvent(release.get());
  waiter.join();
  log.reset();

  EXPECT_EQ(g_allocations, 0);
  std::string report = TempDir::read(path);
  EXPECT_EQ(report.rfind("\r\nFATAL: test crash\r\nthread " + std::to_string(GetCurrentThreadId()) +
                             " (current):\r\n  #0 ",
                         0),
            0u)
      << report;
  EXPECT_NE(report.find("thread " + std::to_string(waiter_id) + ":\r\n  #0 "), std::string::npos) << report;
}

[[gnu::noinline]] void throw_deep(int depth) {
  if (depth == 0) throw std::runtime_error("deep");
  throw_deep(depth - 1);
}

TEST(ThrowSite, NamesTheFramesOfTheLatestThrowAndNothingForAnOlderOne) {
  track_throw_sites();
  try {
    throw_deep(3);
  } catch (const std::exception& first) {
    std::string site = throw_site(dynamic_cast<const void*>(&first));
    EXPECT_NE(site.find(".exe+0x"), std::string::npos) << site;
    try {
      throw std::logic_error("another");
    } catch (const std::exception& second) {
      EXPECT_FALSE(throw_site(dynamic_cast<const void*>(&second)).empty());
    }
    EXPECT_EQ(throw_site(dynamic_cast<const void*>(&first)), "");
    EXPECT_EQ(describe_error("hud frame", first).rfind("hud frame: std::runtime_error: deep", 0), 0u);
  }
}

}  // namespace
}  // namespace quorvel
