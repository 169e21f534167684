#pragma once
// UTF-8 text as the UTF-16 the wide Win32 calls take. Windows builds only.

#include <windows.h>

#include <string>
#include <string_view>

namespace quorvel {

// Invalid UTF-8 sequences become U+FFFD; text that cannot be converted at all gives an empty string.
inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace quorvel
