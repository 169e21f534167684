// The settings windows' messages on Windows: the window procedure of both windows and of the drop-downs,
// the buttons' commands, the timers, closing and destruction, and the thread message hook that hands
// our windows' keys to IsDialogMessageW without the program's message loop knowing.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "platform/utf16.h"
#include "settings/settings_window_ids.h"
#include "settings/settings_window_win32.h"

namespace quorvel {

namespace {

ScopedHook g_hook;
std::vector<HWND> g_dialog_windows;

LRESULT CALLBACK key_hook(int code, WPARAM wp, LPARAM lp) {
  auto* msg = reinterpret_cast<MSG*>(lp);
  if (code >= 0 && wp == PM_REMOVE && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    for (HWND top : g_dialog_windows) {
      if (msg->hwnd == top || IsChild(top, msg->hwnd)) {
        // A dropped-down list keeps its own Enter and Escape (they close the list).
        HWND focus = GetFocus();
        wchar_t cls[16] = {};
        if (focus) GetClassNameW(focus, cls, 16);
        const bool dropped =
            lstrcmpiW(cls, L"ComboBox") == 0 && SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0);
        if (!dropped && IsDialogMessageW(top, msg)) {
          msg->message = WM_NULL;
          msg->wParam = 0;
          msg->lParam = 0;
        }
        break;
      }
    }
  }
  return CallNextHookEx(g_hook.get(), code, wp, lp);
}

}  // namespace

void watch_dialog_keys(HWND top) {
  if (!g_hook) g_hook.reset(SetWindowsHookExW(WH_GETMESSAGE, key_hook, nullptr, GetCurrentThreadId()));
  g_dialog_windows.push_back(top);
}

void unwatch_dialog_keys(HWND top) {
  std::erase(g_dialog_windows, top);
  if (g_dialog_windows.empty()) g_hook.reset();
}

LRESULT CALLBACK SettingsUi::combo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<SettingsUi*>(data);
  switch (msg) {
    case WM_PAINT:
      self->paint_combo(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &SettingsUi::combo_proc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

void SettingsUi::command(SettingsPane& pane, int id, int code) {
  if (id == IDOK) return save();
  if (id == IDCANCEL) {
    if (&pane == &main_) {
      ShowWindow(main_.hwnd(), SW_MINIMIZE);
    } else {
      ShowWindow(options_.hwnd(), SW_HIDE);
    }
    return;
  }
  if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
    InvalidateRect(pane.hwnd(), nullptr, FALSE);
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == SETTINGS_ID_SAVE_BUTTON) return save();
  if (id == SETTINGS_ID_MINIMISE_BUTTON) {
    ShowWindow(main_.hwnd(), SW_MINIMIZE);
    return;
  }
  if (id == SETTINGS_ID_OPTIONS_BUTTON) return show_options();
  if (id == SETTINGS_ID_LEARN_BUTTON || id == SETTINGS_ID_FORGET_BUTTON) {
    const auto& run = id == SETTINGS_ID_LEARN_BUTTON ? cb_.on_learn : cb_.on_forget;
    if (run) run();
    if (exists() && update_learned()) layout(main_, false);
    return;
  }
  if (id == SETTINGS_ID_QUIT_BUTTON) {
    if (cb_.on_quit) cb_.on_quit();
    return;
  }
  if (id > SETTINGS_ID_TAB && id <= SETTINGS_ID_TAB + 4)
    return select_page(static_cast<std::size_t>(id - SETTINGS_ID_TAB - 1));
  if (id > SETTINGS_ID_CHANNEL_BUTTON && id <= SETTINGS_ID_CHANNEL_BUTTON + 4)
    return join(id - SETTINGS_ID_CHANNEL_BUTTON);
}

// The room panel's refresh, the learned and rights notes' watch, and the end of the "saved" message.
void SettingsUi::timer(HWND hwnd, UINT_PTR id) {
  if (id == ROOM_TIMER) refresh_room();
  if (id == LIVE_TIMER) {
    // Both are asked, and the layout follows once when either changed.
    const bool learned_changed = update_learned();
    const bool rights_changed = update_rights();
    if (learned_changed || rights_changed) layout(main_, false);
  }
  if (id == SAVED_TIMER) {
    KillTimer(hwnd, SAVED_TIMER);
    if (narrow(window_text(message_.hwnd)) == SAVED_MESSAGE) {
      set_text(message_.hwnd, {"", UI_AMBER});
      layout(main_, false);
    }
  }
}

// New fonts and layout at the new monitor's scale, and the window where Windows suggests.
void SettingsUi::dpi_changed(SettingsPane& pane, int dpi, const RECT& suggested) {
  pane.dpi = dpi ? dpi : pane.dpi;
  pane.fonts.make(pane.dpi);
  apply_fonts(pane);
  pane.min_size = {0, 0};
  layout(pane, true);
  SetWindowPos(pane.hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A pane's window is gone, whatever destroyed it: nothing of it is left to destroy, and the main one's
// end closes the settings once.
void SettingsUi::gone(SettingsPane& pane) {
  pane.window.release();
  if (&pane == &main_ && !closed_) {
    closed_ = true;
    // Keeps this object alive while on_close runs, whatever on_close releases.
    auto keep = weak_from_this().lock();
    if (cb_.on_close) cb_.on_close();
  }
}

LRESULT SettingsUi::handle(SettingsPane& pane, UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = pane.hwnd();
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(pane);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return control_colours(msg, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (m->CtlType == ODT_COMBOBOX) {
        m->itemHeight = static_cast<UINT>(MulDiv(9, pane.dpi, 72) + pane.scaled(8));
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (d->CtlType == ODT_BUTTON) draw_button(*d, pane);
      if (d->CtlType == ODT_COMBOBOX) draw_combo_item(*d, pane);
      return TRUE;
    }
    case WM_COMMAND:
      command(pane, LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_SIZE:
      if (built_ && wp != SIZE_MINIMIZED) layout(pane, false);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      if (pane.min_size.cx > 0) {
        mm->ptMinTrackSize.x = pane.min_size.cx;
        mm->ptMinTrackSize.y = pane.min_size.cy;
      }
      return 0;
    }
    case WM_DPICHANGED:
      dpi_changed(pane, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_TIMER:
      timer(hwnd, wp);
      return 0;
    case WM_CLOSE:
      if (&pane == &options_) {
        ShowWindow(hwnd, SW_HIDE);
      } else {
        destroy_windows();
      }
      return 0;
    case WM_DESTROY:
      unwatch_dialog_keys(hwnd);
      if (&pane == &main_) {
        KillTimer(hwnd, ROOM_TIMER);
        KillTimer(hwnd, SAVED_TIMER);
        KillTimer(hwnd, LIVE_TIMER);
        options_.window.reset();
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      gone(pane);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK SettingsUi::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<SettingsUi*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // The pane takes its window here, so messages sent during creation already find it.
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    (lstrcmpW(cls, OPTIONS_WINDOW_CLASS) == 0 ? self->options_ : self->main_).window.reset(hwnd);
  }
  auto* self = reinterpret_cast<SettingsUi*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  SettingsPane& pane = hwnd == self->options_.hwnd() ? self->options_ : self->main_;
  if (pane.hwnd() != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->handle(pane, msg, wp, lp);
}

}  // namespace quorvel
