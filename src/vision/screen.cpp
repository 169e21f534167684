#include "vision/screen.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>

namespace quorvel {

namespace {
class DesktopScreen final : public Screen {
 public:
  std::optional<GameWindow> find_game_window() const override { return quorvel::find_game_window(); }
  RgbaImage capture_rect(int left, int top, int right, int bottom) const override {
    return quorvel::capture_rect(left, top, right, bottom);
  }
};
}  // namespace

const Screen& Screen::desktop() {
  static const DesktopScreen screen;
  return screen;
}

ImageScreen::ImageScreen(RgbaImage image, std::optional<GameWindow> window, int x, int y)
    : image_(std::move(image)), window_(window), x_(x), y_(y) {}

RgbaImage ImageScreen::capture_rect(int left, int top, int right, int bottom) const {
  if (right < left || bottom < top) throw CaptureError("capture: inverted rectangle");
  // Row by row, as a blit copies: the part of each row that lies on the image, then opaque black.
  RgbaImage out(right - left, bottom - top);
  const int x0 = std::clamp(left - x_, 0, image_.width), x1 = std::clamp(right - x_, 0, image_.width);
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* dst = out.row(y - top);
    const int sy = y - y_;
    if (sy >= 0 && sy < image_.height && x1 > x0) {
      std::memcpy(dst + static_cast<std::size_t>(x0 + x_ - left) * 4,
                  image_.row(sy) + static_cast<std::size_t>(x0) * 4, static_cast<std::size_t>(x1 - x0) * 4);
    }
    for (int x = 0; x < out.width; ++x) dst[4 * x + 3] = 255;
  }
  return out;
}

bool game_title_matches(const std::wstring& title) {
  std::size_t begin = 0, end = title.size();
  while (begin < end && std::iswspace(static_cast<wint_t>(title[begin]))) ++begin;
  while (end > begin && std::iswspace(static_cast<wint_t>(title[end - 1]))) --end;
  std::wstring lower;
  lower.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(title[i]))));
  return lower.starts_with(L"halo") || lower.find(L"master chief") != std::wstring::npos;
}

}  // namespace quorvel
