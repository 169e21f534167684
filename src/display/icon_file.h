#pragma once
// The .ico file format: a directory of images (each a PNG or a headerless BMP) and the choice of the one
// that suits an icon of a given size. Pure, so hostile files are tested and fuzzed natively; the window
// hands the chosen bytes to the system.

#include <optional>
#include <string_view>

namespace quorvel {

// The bytes of the image of `ico` nearest to `size` pixels wide, a smaller image counting twice its
// shortfall (an enlarged icon blurs more than a shrunk one goes thin), the first of equals winning.
// Entries whose bytes lie outside the file or are too short for an image header are passed over.
// Nothing when `ico` is not an icon file or has no usable image.
std::optional<std::string_view> pick_icon_image(std::string_view ico, int size);

}  // namespace quorvel
