// A DLL that is nobody's: the tests copy it beside the test program under a system library's name
// (xinput1_4.dll) to show that the loader never takes a library from the program's folder. Its one
// export tells it apart from the real library.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD quorvel_fake_dll_marker() {
  return 0x51u;
}
