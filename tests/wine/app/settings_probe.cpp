// A helper for the end-to-end tests of the settings window under Wine: lists what both windows show
// (each control's id, visibility, enabled state, colour and text), types into a field, picks a
// drop-down entry, presses a button, sends a key to a field, and closes a window with its close box.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/utf16.h"
#include "settings/settings_window_ids.h"

namespace {

using quorvel::narrow;
using quorvel::widen;

std::string text_of(HWND h) {
  wchar_t buf[4096] = {};
  SendMessageTimeoutW(h, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 3000, nullptr);
  return narrow(buf);
}

HWND window_of(const char* which) {
  return FindWindowW(
      std::string(which) == "options" ? quorvel::OPTIONS_WINDOW_CLASS : quorvel::SETTINGS_WINDOW_CLASS,
      nullptr);
}

// The control with this id in either window.
HWND control(int id) {
  for (const char* w : {"settings", "options"}) {
    if (HWND top = window_of(w)) {
      if (HWND c = GetDlgItem(top, id)) return c;
    }
  }
  return nullptr;
}

BOOL CALLBACK print_control(HWND h, LPARAM) {
  wchar_t cls[32] = {};
  GetClassNameW(h, cls, 32);
  std::string text = text_of(h);
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  const bool coloured = lstrcmpiW(cls, L"Static") == 0 || lstrcmpiW(cls, L"Button") == 0;
  // A control's own visibility: shown on its page even while its window is hidden.
  const bool shown = (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
  std::printf("%d %d %d %s %s\n", GetDlgCtrlID(h), shown ? 1 : 0, IsWindowEnabled(h) ? 1 : 0,
              coloured
                  ? ("#" +
                     [&] {
                       char hex[8];
                       std::snprintf(hex, sizeof hex, "%06x",
                                     static_cast<unsigned>(GetWindowLongPtrW(h, GWLP_USERDATA)) & 0xffffffu);
                       return std::string(hex);
                     }())
                        .c_str()
                  : "-",
              text.c_str());
  return TRUE;
}

// "window NAME x y w h visible iconic", "title TEXT", then one line per control.
int show(const char* which) {
  HWND top = window_of(which);
  if (!top) {
    std::printf("no %s\n", which);
    return 2;
  }
  RECT r{};
  GetWindowRect(top, &r);
  std::printf("window %s %ld %ld %ld %ld %d %d\n", which, r.left, r.top, r.right - r.left, r.bottom - r.top,
              IsWindowVisible(top) ? 1 : 0, IsIconic(top) ? 1 : 0);
  std::printf("title %s\n", text_of(top).c_str());
  EnumChildWindows(top, print_control, 0);
  return 0;
}

// The text is taken from the wide command line, so a field can be given any text.
int set(int id, const std::wstring& w) {
  HWND c = control(id);
  if (!c) return 2;
  wchar_t cls[32] = {};
  GetClassNameW(c, cls, 32);
  if (lstrcmpiW(cls, L"ComboBox") == 0) {
    // The drop-down's own list: CB_FINDSTRINGEXACT carries its text across processes.
    LRESULT at =
        SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(w.c_str()));
    if (at == CB_ERR) return 3;
    SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  } else {
    SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  return 0;
}

int click(int id) {
  HWND c = control(id);
  if (!c) return 2;
  PostMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
  return 0;
}

// A key pressed in a field, as the keyboard would deliver it to the focused control.
int key(int id, const char* name) {
  HWND c = control(id);
  if (!c) return 2;
  const std::string k = name;
  const WPARAM vk = k == "Return" ? VK_RETURN : k == "Escape" ? VK_ESCAPE : k == "Tab" ? VK_TAB : 0;
  if (!vk) return 3;
  PostMessageW(c, WM_KEYDOWN, vk, 1);
  PostMessageW(c, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  return 0;
}

int close(const char* which) {
  HWND top = window_of(which);
  if (!top) return 2;
  PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "show" && argc > 2) return show(argv[2]);
  if (cmd == "set" && argc > 3) {
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    const int r = set(std::atoi(argv[2]), wargv && wargc > 3 ? std::wstring(wargv[3]) : widen(argv[3]));
    if (wargv) LocalFree(wargv);
    return r;
  }
  if (cmd == "click" && argc > 2) return click(std::atoi(argv[2]));
  if (cmd == "key" && argc > 3) return key(std::atoi(argv[2]), argv[3]);
  if (cmd == "close" && argc > 2) return close(argv[2]);
  std::puts(
      "usage: settings_probe show settings|options | set ID TEXT | click ID | key ID Return|Escape|Tab | "
      "close settings|options");
  return 1;
}
