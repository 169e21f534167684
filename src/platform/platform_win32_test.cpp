#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/com.h"
#include "platform/dll.h"
#include "platform/gdi.h"
#include "platform/thread_timer.h"
#include "platform/win32_handles.h"

namespace quorvel {
namespace {

TEST(Dll, LoadsTheFirstLibraryThatExistsAndFindsItsEntryPoints) {
  Dll none = Dll::first_of({L"quorvel-no-such-library.dll"});
  EXPECT_FALSE(none);
  EXPECT_EQ(none.proc<decltype(&GetTickCount)>("GetTickCount"), nullptr);

  Dll kernel = Dll::first_of({L"quorvel-no-such-library.dll", L"kernel32.dll"});
  ASSERT_TRUE(kernel);
  auto tick = kernel.proc<decltype(&GetTickCount)>("GetTickCount");
  ASSERT_NE(tick, nullptr);
  EXPECT_GT(tick(), 0u);
  EXPECT_EQ(kernel.proc<decltype(&GetTickCount)>("NoSuchEntryPoint"), nullptr);
  EXPECT_NE(loaded_proc<decltype(&GetTickCount)>(L"kernel32.dll", "GetTickCount"), nullptr);

  Dll moved = std::move(kernel);
  EXPECT_FALSE(kernel);
  EXPECT_TRUE(moved);
}

// The folder of this test program, ending in a backslash.
std::wstring program_folder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring module_path(HMODULE module) {
  wchar_t path[MAX_PATH];
  return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

// The fake DLL (built beside this program) copied next to it under a system library's name, as a
// download might leave one next to the overlay; deleted when this ends.
class PlantedDll {
 public:
  explicit PlantedDll(const wchar_t* name) : path_(program_folder() + name) {
    planted_ = CopyFileW((program_folder() + L"quorvel_fake_dll.dll").c_str(), path_.c_str(), FALSE) != 0;
  }
  ~PlantedDll() { DeleteFileW(path_.c_str()); }
  PlantedDll(const PlantedDll&) = delete;
  PlantedDll& operator=(const PlantedDll&) = delete;
  bool planted() const { return planted_; }

 private:
  std::wstring path_;
  bool planted_ = false;
};

bool is_fake(HMODULE module) {
  return proc_address<DWORD (*)()>(module, "quorvel_fake_dll_marker") != nullptr;
}

TEST(Dll, NeverTakesALibraryPlantedBesideTheProgram) {
  PlantedDll planted(L"xinput1_4.dll");
  ASSERT_TRUE(planted.planted());
  {
    Dll xinput(L"xinput1_4.dll");
    EXPECT_FALSE(xinput && is_fake(xinput.get()))
        << "loaded " << testing::PrintToString(module_path(xinput.get()));
  }
  // What any other code loads by name afterwards (the runtime, a system library's own dependencies)
  // follows the process-wide search order.
  ASSERT_TRUE(restrict_dll_search_to_system());
  HMODULE plain = LoadLibraryW(L"xinput1_4.dll");
  EXPECT_FALSE(plain && is_fake(plain)) << "loaded " << testing::PrintToString(module_path(plain));
  if (plain) FreeLibrary(plain);
}

TEST(ScopedOwners, FreeWhatTheyHoldOnceAndGiveUpWhatIsReleased) {
  DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  {
    GdiObject<HBRUSH> a(CreateSolidBrush(RGB(1, 2, 3)));
    GdiObject<HBRUSH> b(CreateSolidBrush(RGB(4, 5, 6)));
    ASSERT_TRUE(a && b);
    a = std::move(b);  // frees the first brush
    EXPECT_FALSE(b);
    ScreenDc screen;
    MemoryDc mem(screen.get());
    Selection selected(mem.get(), a.get());
    EXPECT_TRUE(selected.ok());
  }
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);

  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  {
    ScopedHandle kept(event);
    EXPECT_EQ(kept.release(), event);
  }
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(event, &flags));  // released, so still open
  { ScopedHandle owned(event); }
  EXPECT_FALSE(adopt_file_handle(INVALID_HANDLE_VALUE));
}

// ComPtr needs only Release of what it holds.
struct Counted {
  int* releases;
  unsigned long Release() { return static_cast<unsigned long>(++*releases); }
};

// Runs this thread's messages for `ms` milliseconds.
void pump_for(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  MSG msg;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - GetTickCount(), QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

TEST(ThreadTimer, TicksThroughTheThreadsMessagesUntilItIsDestroyed) {
  int a = 0, b = 0;
  std::unique_ptr<ThreadTimer> first = ThreadTimer::start(10, [&] { ++a; });
  std::unique_ptr<ThreadTimer> second = ThreadTimer::start(10, [&] { ++b; });
  ASSERT_TRUE(first && second);
  for (int waited = 0; (a < 3 || b < 3) && waited < 200; ++waited) pump_for(10);
  EXPECT_GE(a, 3);
  EXPECT_GE(b, 3);
  first.reset();
  const int a_then = a, b_then = b;
  pump_for(100);
  EXPECT_EQ(a, a_then);
  EXPECT_GT(b, b_then);
}

TEST(ComPtr, ReleasesOnceWhenItEndsOrIsRefilled) {
  int releases = 0;
  Counted a{&releases};
  Counted b{&releases};
  {
    ComPtr<Counted> p;
    *p.out() = &a;
    EXPECT_EQ(p.get(), &a);
    *p.out() = &b;  // gives up a first
    EXPECT_EQ(releases, 1);
    ComPtr<Counted> q = std::move(p);
    EXPECT_FALSE(p);
  }
  EXPECT_EQ(releases, 2);
}

}  // namespace
}  // namespace quorvel
