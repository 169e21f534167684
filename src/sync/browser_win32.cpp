// The browser seam on Windows: ShellExecuteW with the "open" verb hands the address to the user's
// default browser. shell32 is loaded only when a link is opened: mapped from the start it and what it
// pulls in stay resident for the whole run (about 1 MB under Wine) for a rare click.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/dll.h"
#include "platform/utf16.h"
#include "sync/browser.h"

namespace quorvel {

bool open_in_browser(const std::string& url) {
  const std::wstring wide = widen(url);
  if (wide.empty()) return false;
  // Once loaded it stays: the shell may still be working for the browser after the call returns.
  static const HMODULE shell = Dll(L"shell32.dll").keep();
  auto shell_execute = proc_address<decltype(&ShellExecuteW)>(shell, "ShellExecuteW");
  // ShellExecuteW reports success as a value above 32.
  const bool opened =
      shell_execute && reinterpret_cast<INT_PTR>(shell_execute(nullptr, L"open", wide.c_str(), nullptr,
                                                               nullptr, SW_SHOWNORMAL)) > 32;
  return opened;
}

}  // namespace quorvel
