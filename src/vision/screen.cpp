#include "vision/screen.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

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

void Screen::capture_rows(int left, int top, int right, int bottom, const CaptureRowVisitor& visit) const {
  const RgbaImage image = capture_rect(left, top, right, bottom);
  for (int y = 0; y < image.height; ++y) visit(y, image.row(y));
}

void ImageScreen::copy_row(int y, int left, int right, std::uint8_t* dst) const {
  const int x0 = std::clamp(left - x_, 0, image_.width), x1 = std::clamp(right - x_, 0, image_.width);
  const int sy = y - y_;
  const bool on_image = sy >= 0 && sy < image_.height && x1 > x0;
  const std::size_t width = static_cast<std::size_t>(right - left);
  // An empty rectangle's rows have no storage (a null row pointer), and memset may not be handed one.
  if (width == 0) return;
  if (on_image) {
    const std::size_t before = static_cast<std::size_t>(x0 + x_ - left);
    const std::size_t count = static_cast<std::size_t>(x1 - x0);
    std::memset(dst, 0, before * 4);
    std::memcpy(dst + before * 4, image_.row(sy) + static_cast<std::size_t>(x0) * 4, count * 4);
    std::memset(dst + (before + count) * 4, 0, (width - before - count) * 4);
  } else {
    std::memset(dst, 0, width * 4);
  }
  for (std::size_t x = 0; x < width; ++x) dst[4 * x + 3] = 255;
}

RgbaImage ImageScreen::capture_rect(int left, int top, int right, int bottom) const {
  if (right < left || bottom < top) throw CaptureError("capture: inverted rectangle");
  // Row by row, as a blit copies.
  RgbaImage out(right - left, bottom - top);
  for (int y = top; y < bottom; ++y) copy_row(y, left, right, out.row(y - top));
  return out;
}

void ImageScreen::capture_rows(int left, int top, int right, int bottom,
                               const CaptureRowVisitor& visit) const {
  if (right < left || bottom < top) throw CaptureError("capture: inverted rectangle");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(right - left) * 4);
  for (int y = top; y < bottom; ++y) {
    copy_row(y, left, right, row.data());
    visit(y - top, row.data());
  }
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
