// The pads on Windows: XInput loaded at run time down the fallback list (XInput1_4, xinput1_3,
// XInput9_1_0), one slot's buttons word a call.
#include "input/gamepad_listener.h"

#include <windows.h>

#include <xinput.h>

#include "platform/dll.h"

namespace quorvel {

namespace {

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

// XInput is mapped once and kept for the life of the process. Every settings save replaces the pad
// listener; freeing the library with each old listener unmapped code that XInput's own helper thread
// (Wine's, at least) was still running, which crashed the process.
GetStateFn xinput_get_state() {
  // Looked up once too: the pad loop asks for a slot's state up to 240 times a second.
  static const GetStateFn get_state = proc_address<GetStateFn>(
      Dll::first_of({L"XInput1_4.dll", L"xinput1_3.dll", L"XInput9_1_0.dll"}).keep(), "XInputGetState");
  return get_state;
}

std::optional<std::uint16_t> read_xinput(int slot) {
  XINPUT_STATE state{};
  if (xinput_get_state()(static_cast<DWORD>(slot), &state) != ERROR_SUCCESS) return std::nullopt;
  return state.Gamepad.wButtons;
}

}  // namespace

PadRead pad_reader() {
  return xinput_get_state() ? read_xinput : nullptr;
}

}  // namespace quorvel
