#pragma once
// Porter-Duff "over" with straight (not premultiplied) alpha.

#include "image/image.h"

namespace quorvel {

// Composites src over dst with src's top-left corner at (x, y) of dst; whatever falls outside dst is
// clipped. Equal-sized images at (0, 0) combine whole.
void alpha_composite(RgbaImage& dst, const RgbaImage& src, int x = 0, int y = 0);

// One pixel of the operator: src over dst.
Rgba over(Rgba src, Rgba dst);

}  // namespace quorvel
