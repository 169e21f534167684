// The pads where there is no XInput: none, so the listener's thread ends at once and no pad is ever
// connected.
#include "input/gamepad_listener.h"

namespace quorvel {

PadRead pad_reader() {
  return nullptr;
}

}  // namespace quorvel
