#pragma once
// Drawing on an RGBA layer. Shapes and text WRITE their ink into the pixels they cover instead of
// compositing over them: a shape sets its pixels to the ink exactly (no anti-aliasing), and a coverage
// mask (text, icons drawn as ink) sets the ink colour with alpha = ink alpha x coverage / 255. So a bar's
// fill drawn on its track has the fill's alpha alone, not a mix of the two.

#include "image/image.h"

namespace quorvel {

// The rectangle from (x0, y0) to (x1, y1), both corners included; clipped to the image.
void fill_rect(RgbaImage& image, int x0, int y0, int x1, int y1, Rgba ink);

// A disc of radius r centred on pixel (cx, cy): the pixels whose centres lie within r + 1/2 of it.
void fill_circle(RgbaImage& image, int cx, int cy, int r, Rgba ink);

// The rectangle from (x0, y0) to (x1, y1), corners included, with its corners rounded to `radius`.
void fill_rounded_rect(RgbaImage& image, int x0, int y0, int x1, int y1, int radius, Rgba ink);

// Writes ink through a coverage mask whose top-left lies at (x, y); pixels of zero coverage are left
// alone. Clipped to the image.
void draw_mask(RgbaImage& image, const GreyImage& mask, int x, int y, Rgba ink);

// A solid image of `colour` the mask's size with alpha = trunc(mask x alpha / 255) per pixel (alpha 255
// keeps the mask), for compositing a tinted glyph or icon. alpha may be fractional (0.92 x 255).
RgbaImage tinted(const GreyImage& mask, Rgb colour, double alpha = 255);

}  // namespace quorvel
