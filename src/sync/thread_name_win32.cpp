// Thread names on Windows: SetThreadDescription, looked up at run time because Windows before 10 1607
// and some Wine versions lack it.

#include <windows.h>

#include <string>

#include "platform/dll.h"
#include "sync/thread_name.h"

namespace quorvel {

void set_current_thread_name(const char* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  auto fn = loaded_proc<SetDescription>(L"kernel32.dll", "SetThreadDescription");
  if (!fn) return;
  const std::string text(name);
  fn(GetCurrentThread(), std::wstring(text.begin(), text.end()).c_str());
}

}  // namespace quorvel
