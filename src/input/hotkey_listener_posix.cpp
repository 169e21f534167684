// The keyboard listener where there are no global hotkeys: nothing is registered, and the thread reports
// ready and ends at once.
#include "input/hotkey_listener.h"

namespace quorvel {

void HotkeyListener::run(const std::shared_ptr<Shared>& /*shared*/) {}

}  // namespace quorvel
