#include <windows.h>

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/dll.h"
#include "platform/gdi.h"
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
