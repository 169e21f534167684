// The browser seam on Windows: ShellExecuteW with the "open" verb hands the address to the user's
// default browser.

#include <windows.h>
#include <shellapi.h>

#include "sync/browser.h"

namespace quorvel {

bool open_in_browser(const std::string& url) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), wide.data(), n);
  // ShellExecuteW reports success as a value above 32.
  const auto result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace quorvel
