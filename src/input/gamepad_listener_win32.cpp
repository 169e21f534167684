// The pad listener on Windows: XInput loaded at run time down the fallback list (XInput1_4, xinput1_3,
// XInput9_1_0), slots 0 to 3 polled 60 times a second and their buttons ORed. A slot that did not
// answer is asked again only once a second, since asking an empty slot is slow; with no pad at all the
// thread sleeps between those once-a-second asks instead of waking 60 times a second for nothing.
#include "input/gamepad_listener.h"

#include "base/clock.h"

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
  static const HMODULE xinput =
      Dll::first_of({L"XInput1_4.dll", L"xinput1_3.dll", L"XInput9_1_0.dll"}).keep();
  return proc_address<GetStateFn>(xinput, "XInputGetState");
}

}  // namespace

void GamepadListener::run(const std::shared_ptr<Shared>& shared) {
  auto get_state = xinput_get_state();
  if (!get_state) return;
  SlotSchedule schedule;
  while (true) {
    double now = steady_seconds();
    std::uint16_t buttons = 0;
    bool seen = false;
    for (int slot = 0; slot < PAD_SLOTS; ++slot) {
      if (!schedule.due(slot, now)) continue;
      XINPUT_STATE state{};
      bool answered = get_state(static_cast<DWORD>(slot), &state) == ERROR_SUCCESS;
      schedule.record(slot, answered, now);
      if (answered) {
        seen = true;
        buttons = static_cast<std::uint16_t>(buttons | state.Gamepad.wButtons);
      }
    }
    shared->connected.store(seen);
    for (const std::string& name : shared->pad.poll_once(buttons, now)) shared->post(name);
    if (shared->wait_stop(schedule.pause_after(steady_seconds()))) return;
  }
}

}  // namespace quorvel
