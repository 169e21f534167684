// Thread names on Windows: SetThreadDescription, looked up at run time because Windows before 10 1607
// and some Wine versions lack it.

#include <windows.h>

#include <string>

#include "sync/thread_name.h"

namespace quorvel {

void set_current_thread_name(const char* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  // GetProcAddress returns a generic function pointer; the cast through void* keeps -Wcast-function-type
  // quiet.
  auto fn = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (!fn) return;
  const std::string text(name);
  fn(GetCurrentThread(), std::wstring(text.begin(), text.end()).c_str());
}

}  // namespace quorvel
