// The Windows entry: declares DPI awareness before anything else, then runs the overlay.
#include <windows.h>

#include "app/platform.h"
#include "app/run_overlay.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  quorvel::_enable_dpi_awareness();
  return quorvel::run_overlay();
}
