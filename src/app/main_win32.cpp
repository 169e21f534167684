// The Windows entry: keeps library loading to the system folder and declares DPI awareness before
// anything else (the DPI fallback loads shcore), then runs the overlay.
#include <windows.h>

#include "app/process.h"
#include "app/run_overlay.h"
#include "platform/dll.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  quorvel::restrict_dll_search_to_system();
  quorvel::enable_dpi_awareness();
  return quorvel::run_overlay();
}
