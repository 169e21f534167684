#pragma once
// The measures a window layout works in, free of any window system: a text's size and a control's
// rectangle, in device pixels.

namespace quorvel {

struct TextSize {
  int w = 0;
  int h = 0;
};

// A rectangle: left and top, width and height.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Box&) const = default;
};

}  // namespace quorvel
