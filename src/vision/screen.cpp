#include "vision/screen.h"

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
  RgbaImage out(right - left, bottom - top, Rgba{0, 0, 0, 255});
  for (int y = top; y < bottom; ++y) {
    const int sy = y - y_;
    if (sy < 0 || sy >= image_.height) continue;
    for (int x = left; x < right; ++x) {
      const int sx = x - x_;
      if (sx < 0 || sx >= image_.width) continue;
      const Rgba p = image_.at(sx, sy);
      out.set(x - left, y - top, Rgba{p.r, p.g, p.b, 255});
    }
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
