// The pad listener where there is no XInput: the thread ends at once and no pad is ever connected.
#include "input/gamepad_listener.h"

namespace quorvel {

void GamepadListener::run(const std::shared_ptr<Shared>& /*shared*/) {}

}  // namespace quorvel
