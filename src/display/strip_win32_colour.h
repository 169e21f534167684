#pragma once
// The face's colours (0xRRGGBB) as GDI wants them. Windows only.

#include <windows.h>

#include <cstdint>

namespace quorvel {

inline COLORREF colorref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

}  // namespace quorvel
