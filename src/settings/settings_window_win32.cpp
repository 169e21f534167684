// The settings window and its Options window on Windows: plain top-level windows of our own classes
// holding native controls (STATIC labels, EDIT entries, drop-down-list COMBOBOXes, owner-drawn buttons
// and tab captions), painted in the dark palette through WM_CTLCOLOR* and WM_DRAWITEM. Everything the
// windows decide (texts, choices, Save, the room panel) comes from settings_form and room_panel.
// Keyboard: a thread message hook hands our windows' keys to IsDialogMessageW, which moves the focus with
// Tab and turns Enter and Escape into IDOK and IDCANCEL, without the program's message loop knowing.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <optional>

#include "platform/dll.h"
#include "platform/gdi.h"
#include "platform/utf16.h"
#include "settings/room_panel.h"
#include "settings/settings_form.h"
#include "settings/settings_window.h"
#include "settings/settings_window_ids.h"

namespace quorvel {

namespace {

constexpr UINT_PTR ROOM_TIMER = 1;
constexpr UINT_PTR SAVED_TIMER = 2;
// Once a second: the learned-data buttons' state and note, and the rights warning.
constexpr UINT_PTR LIVE_TIMER = 3;

COLORREF ref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

std::wstring window_text(HWND h) {
  const int n = GetWindowTextLengthW(h);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(got, 0)));
  return w;
}

// The face name the windows use: Consolas, or the first installed of a few monospaced faces where it is
// missing (under Wine, for one), else whatever fixed-pitch face the font mapper picks.
bool font_installed(const wchar_t* face) {
  ScreenDc screen;
  LOGFONTW want{};
  want.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(want.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(
      screen.get(), &want,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lp) -> int {
        *reinterpret_cast<bool*>(lp) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

const wchar_t* face_name() {
  static const wchar_t* face = [] {
    for (const wchar_t* f : {L"Consolas", L"DejaVu Sans Mono", L"Lucida Console", L"Courier New"}) {
      if (font_installed(f)) return f;
    }
    return L"Consolas";
  }();
  return face;
}

using FontSlot = std::optional<GdiObject<HFONT>>;
using BrushSlot = std::optional<GdiObject<HBRUSH>>;

struct Fonts {
  FontSlot heading, bold, normal, small;
  void make(int dpi) {
    auto font = [&](FontSlot& slot, int points, bool is_bold) {
      slot.reset();
      slot.emplace(CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, is_bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face_name()));
    };
    font(heading, 12, true);
    font(bold, 9, true);
    font(normal, 9, false);
    font(small, 8, false);
  }
};

// The DPI of a window's monitor (per-monitor awareness), else the screen's.
int dpi_of(HWND hwnd) {
  // Looked up by name: older systems lack it.
  static auto get_dpi = loaded_proc<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
  if (hwnd && get_dpi) {
    if (UINT dpi = get_dpi(hwnd)) return static_cast<int>(dpi);
  }
  ScreenDc screen;
  int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

enum class Role { label, help, widget, button, tab };

// One control with the colour (0xRRGGBB) kept in its user data, so tests can read back what it shows.
struct Control {
  HWND hwnd = nullptr;
  FontSlot Fonts::*font = &Fonts::normal;
  int wrap = 0;  // width (96-dpi pixels) a label wraps at; 0: one line as wide as its text
};

class SettingsUi;

// Keys of our windows go through IsDialogMessageW first: Tab and Shift+Tab move the focus, Enter and
// Escape arrive as IDOK and IDCANCEL.
HHOOK g_hook = nullptr;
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
  return CallNextHookEx(g_hook, code, wp, lp);
}

void watch_keys(HWND top) {
  if (!g_hook) g_hook = SetWindowsHookExW(WH_GETMESSAGE, key_hook, nullptr, GetCurrentThreadId());
  g_dialog_windows.push_back(top);
}

void unwatch_keys(HWND top) {
  std::erase(g_dialog_windows, top);
  if (g_dialog_windows.empty() && g_hook) {
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
  }
}

// One of the two top-level windows with its own DPI, fonts and layout.
struct Pane {
  HWND hwnd = nullptr;
  int dpi = 96;
  Fonts fonts;
  SIZE min_size{0, 0};
  int scaled(int px) const { return MulDiv(px, dpi, 96); }
};

class SettingsUi final : public SettingsWindow, public std::enable_shared_from_this<SettingsUi> {
 public:
  SettingsUi(Settings& cfg, std::string version, SettingsCallbacks callbacks)
      : cfg_(cfg), version_(std::move(version)), cb_(std::move(callbacks)) {}

  ~SettingsUi() override {
    // The program is ending: nothing is told any more.
    cb_ = {};
    destroy_windows();
  }

  bool build(HWND parent, bool quietly) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    if (!register_class(inst, SETTINGS_WINDOW_CLASS) || !register_class(inst, OPTIONS_WINDOW_CLASS))
      return false;
    bg_.emplace(CreateSolidBrush(ref(UI_BG)));
    ink2_.emplace(CreateSolidBrush(ref(UI_INK2)));
    ink3_.emplace(CreateSolidBrush(ref(UI_INK3)));
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD ex = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    main_.hwnd =
        CreateWindowExW(ex, SETTINGS_WINDOW_CLASS, widen(settings_title(version_, "Settings")).c_str(), style,
                        CW_USEDEFAULT, CW_USEDEFAULT, 400, 400, parent, nullptr, inst, this);
    if (!main_.hwnd) return false;
    options_.hwnd =
        CreateWindowExW(ex, OPTIONS_WINDOW_CLASS, widen(settings_title(version_, "Options")).c_str(), style,
                        CW_USEDEFAULT, CW_USEDEFAULT, 400, 400, main_.hwnd, nullptr, inst, this);
    if (!options_.hwnd) return false;
    main_.dpi = dpi_of(main_.hwnd);
    options_.dpi = dpi_of(options_.hwnd);
    main_.fonts.make(main_.dpi);
    options_.fonts.make(options_.dpi);
    create_controls(inst);
    apply_fonts(main_);
    apply_fonts(options_);
    fill_fields();
    refresh_room();
    update_learned();
    update_rights();
    layout(main_, true);
    layout(options_, true);
    place_initially();
    watch_keys(main_.hwnd);
    watch_keys(options_.hwnd);
    built_ = true;
    if (cb_.sync_info) SetTimer(main_.hwnd, ROOM_TIMER, 1000, nullptr);
    if (learn_note_.hwnd || rights_.hwnd) SetTimer(main_.hwnd, LIVE_TIMER, 1000, nullptr);
    if (quietly) {
      ShowWindow(main_.hwnd, SW_SHOWMINNOACTIVE);
      focus_first_on_raise_ = true;
      return true;
    }
    ShowWindow(main_.hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(main_.hwnd);
    focus_first();
    return true;
  }

  bool exists() const override { return main_.hwnd != nullptr && IsWindow(main_.hwnd); }

  void raise() override {
    if (!exists()) return;
    if (IsIconic(main_.hwnd)) ShowWindow(main_.hwnd, SW_RESTORE);
    ShowWindow(main_.hwnd, SW_SHOW);
    SetWindowPos(main_.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(main_.hwnd);
    if (std::exchange(focus_first_on_raise_, false)) focus_first();
  }

  void close() override { destroy_windows(); }

 private:
  // --- building -------------------------------------------------------------------------------------

  void focus_first() {
    if (HWND first = GetNextDlgTabItem(main_.hwnd, nullptr, FALSE)) SetFocus(first);
  }

  static bool register_class(HINSTANCE inst, const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(inst, name, &wc)) return true;
    wc.lpfnWndProc = &SettingsUi::proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
  }

  HWND child(HINSTANCE inst, Pane& pane, const wchar_t* cls, DWORD style, int id,
             std::uint32_t colour = UI_TEXT) {
    HWND h = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, pane.hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return h;
  }

  Control label(HINSTANCE inst, Pane& pane, int id, std::string_view text, std::uint32_t colour,
                FontSlot Fonts::*font, int wrap) {
    Control c{child(inst, pane, L"STATIC", SS_LEFT | SS_NOPREFIX, id, colour), font, wrap};
    SetWindowTextW(c.hwnd, widen(text).c_str());
    return c;
  }

  Control button(HINSTANCE inst, Pane& pane, int id, std::string_view text, std::uint32_t colour,
                 FontSlot Fonts::*font = &Fonts::normal) {
    Control c{child(inst, pane, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, id, colour), font, 0};
    SetWindowTextW(c.hwnd, widen(text).c_str());
    return c;
  }

  void create_controls(HINSTANCE inst) {
    heading_ = label(inst, main_, SETTINGS_ID_HEADING, SETTINGS_HEADING, UI_PLASMA, &Fonts::heading, 0);
    warn1_ = label(inst, main_, SETTINGS_ID_WARNING, WARNING_FIRST, UI_AMBER, &Fonts::bold, 0);
    warn2_ = label(inst, main_, SETTINGS_ID_WARNING + 1, WARNING_SECOND, UI_DIM, &Fonts::small, 0);
    if (cb_.game_outranks)
      rights_ = label(inst, main_, SETTINGS_ID_RIGHTS, "", UI_AMBER, &Fonts::bold, MESSAGE_WRAP);
    for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) {
      tabs_[t] = button(inst, options_, SETTINGS_ID_TAB + static_cast<int>(t), SETTINGS_TABS[t].name, UI_DIM);
    }
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
      const SettingsField& f = SETTINGS_FIELDS[i];
      Pane& pane = i < SETTINGS_TABS[0].fields.size() ? main_ : options_;
      const int id = static_cast<int>(i);
      fields_[i].label = label(inst, pane, SETTINGS_ID_LABEL + id, f.label, UI_TEXT, &Fonts::normal, 0);
      fields_[i].help = label(inst, pane, SETTINGS_ID_HELP + id, f.help, UI_DIM, &Fonts::small, HELP_WRAP);
      if (is_drop_down(f.kind)) {
        HWND combo = child(inst, pane, L"COMBOBOX",
                           CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
                           SETTINGS_ID_FIELD + id);
        SetWindowSubclass(combo, &SettingsUi::combo_proc, 1, reinterpret_cast<DWORD_PTR>(this));
        fields_[i].widget = {combo, &Fonts::normal, 0};
      } else {
        HWND edit = child(inst, pane, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, SETTINGS_ID_FIELD + id);
        // Whatever is pasted is kept whole; validation decides what it becomes.
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        fields_[i].widget = {edit, &Fonts::normal, 0};
      }
    }
    if (cb_.sync_info) {
      panel_heading_ = label(inst, main_, SETTINGS_ID_PANEL_HEADING, "", UI_TEXT, &Fonts::normal, 0);
      for (int ch = 0; ch < 4; ++ch) {
        channel_buttons_[ch] = button(inst, main_, SETTINGS_ID_CHANNEL_BUTTON + ch + 1, "", UI_TEXT);
        channel_labels_[ch] =
            label(inst, main_, SETTINGS_ID_CHANNEL_LABEL + ch + 1, "", UI_DIM, &Fonts::normal, PANEL_WRAP);
      }
      footer_ = label(inst, main_, SETTINGS_ID_FOOTER, ROOM_PANEL_FOOTER, UI_DIM, &Fonts::small, 0);
    }
    if (cb_.on_learn) learn_btn_ = button(inst, main_, SETTINGS_ID_LEARN_BUTTON, LEARN_CLOCK_BUTTON, UI_ICE);
    if (cb_.on_forget)
      forget_btn_ = button(inst, main_, SETTINGS_ID_FORGET_BUTTON, FORGET_LEARNED_BUTTON, UI_AMBER);
    if (learn_btn_.hwnd || forget_btn_.hwnd)
      learn_note_ = label(inst, main_, SETTINGS_ID_LEARN_NOTE, "", UI_TEXT, &Fonts::small, LEARN_WRAP);
    message_ = label(inst, main_, SETTINGS_ID_MESSAGE, "", UI_AMBER, &Fonts::normal, MESSAGE_WRAP);
    // Creation order is the Tab order: the fields top to bottom, the room panel, then the buttons.
    settings_btn_ = button(inst, main_, SETTINGS_ID_OPTIONS_BUTTON, "Settings\u2026", UI_ICE);
    if (cb_.on_quit) quit_btn_ = button(inst, main_, SETTINGS_ID_QUIT_BUTTON, "Quit overlay", UI_AMBER);
    save_btn_ = button(inst, main_, SETTINGS_ID_SAVE_BUTTON, "Save", UI_SAVE_TEXT, &Fonts::bold);
    minimise_btn_ = button(inst, main_, SETTINGS_ID_MINIMISE_BUTTON, "Minimise", UI_TEXT);
    select_page(0);
  }

  void fill_fields() {
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
      const SettingsField& f = SETTINGS_FIELDS[i];
      HWND w = fields_[i].widget.hwnd;
      const std::wstring start = widen(field_start_text(cfg_, f));
      if (!is_drop_down(f.kind)) {
        SetWindowTextW(w, start.c_str());
        continue;
      }
      std::vector<std::string> choices = field_choices(f.kind);
      for (const std::string& c : choices)
        SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(c).c_str()));
      LRESULT at = SendMessageW(w, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(start.c_str()));
      // CB_FINDSTRINGEXACT ignores case; a setting that differs from its choice only in case is its own
      // entry.
      if (at != CB_ERR && widen(choices[static_cast<std::size_t>(at)]) != start) at = CB_ERR;
      if (at == CB_ERR) at = SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(start.c_str()));
      SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
  }

  // --- layout ---------------------------------------------------------------------------------------

  static constexpr int MARGIN = 14;
  static constexpr int HELP_WRAP = 340;
  static constexpr int PANEL_WRAP = 280;
  static constexpr int MESSAGE_WRAP = 360;
  static constexpr int LEARN_WRAP = 220;
  static constexpr int ENTRY_CHARS = 26;
  static constexpr int CHANNEL_CHARS = 14;
  static constexpr int PAD = 4;

  SIZE measure(Pane& pane, FontSlot Fonts::*font, const std::wstring& text, int wrap) {
    // One DC for the window's life: a layout measures a hundred texts.
    if (!measure_dc_) measure_dc_.emplace(nullptr);
    HDC dc = measure_dc_->get();
    SelectObject(dc, (pane.fonts.*font)->get());
    RECT r{0, 0, wrap > 0 ? pane.scaled(wrap) : 100000, 0};
    const std::wstring shown = text.empty() ? L" " : text;
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wrap > 0 ? DT_WORDBREAK : 0));
    return {r.right - r.left, r.bottom - r.top};
  }

  int char_width(Pane& pane) { return measure(pane, &Fonts::normal, L"0000000000", 0).cx / 10; }

  void put(HWND h, int x, int y, int w, int hgt) {
    if (h) MoveWindow(h, x, y, w, hgt, FALSE);
  }

  // Lays out one field row (label, widget) and its help line from y; returns the y below them.
  int layout_field(Pane& pane, std::size_t i, int x, int y, int label_w) {
    const SettingsField& f = SETTINGS_FIELDS[i];
    const int cw = char_width(pane);
    const int line = measure(pane, &Fonts::normal, L"Ag", 0).cy;
    const int row_h = line + 2 * pane.scaled(PAD) + 2;
    const int chars = f.kind == FieldKind::channel ? CHANNEL_CHARS : ENTRY_CHARS;
    const int widget_w = chars * cw + 2 * pane.scaled(PAD);
    put(fields_[i].label.hwnd, x, y + (row_h - line) / 2, label_w, line);
    const int wx = x + label_w;
    if (is_drop_down(f.kind)) {
      put(fields_[i].widget.hwnd, wx, y, widget_w, row_h + 6 * line);
      // The closed box is its selection field plus borders whose height differs between versions of the
      // common controls: the field is sized so that the whole box is one row.
      const HWND combo = fields_[i].widget.hwnd;
      RECT box{};
      GetWindowRect(combo, &box);
      const int borders = (box.bottom - box.top) -
                          static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
      SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), row_h - borders);
      SendMessageW(combo, CB_SETITEMHEIGHT, 0, line + 4);
      fields_[i].frame = {wx, y, widget_w, row_h};
    } else {
      // The entry sits inside a frame the window paints (fill and outline).
      const int inset = pane.scaled(PAD) + 1;
      put(fields_[i].widget.hwnd, wx + inset, y + (row_h - line) / 2, widget_w - 2 * inset, line);
      fields_[i].frame = {wx, y, widget_w, row_h};
    }
    y += row_h + pane.scaled(2);
    SIZE help = measure(pane, &Fonts::small, window_text(fields_[i].help.hwnd), HELP_WRAP);
    put(fields_[i].help.hwnd, x, y, pane.scaled(HELP_WRAP), help.cy);
    return y + help.cy + pane.scaled(8);
  }

  int label_width(Pane& pane, std::size_t from, std::size_t count) {
    int w = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      w = std::max<int>(w, measure(pane, &Fonts::normal, widen(SETTINGS_FIELDS[i].label), 0).cx);
    }
    return w + pane.scaled(12);
  }

  int button_width(Pane& pane, const Control& c) {
    return measure(pane, c.font, window_text(c.hwnd), 0).cx + 2 * pane.scaled(12);
  }

  void layout(Pane& pane, bool first) {
    if (&pane == &main_) {
      layout_main(first);
    } else {
      layout_options(first);
    }
    // Controls are moved without repainting them one by one: the window and every control are painted
    // afresh once, so that none is left showing what was under it before it moved.
    RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  void layout_main(bool first) {
    Pane& p = main_;
    const int m = p.scaled(MARGIN);
    const int label_w =
        std::max(label_width(p, 0, SETTINGS_TABS[0].fields.size()),
                 label_width(options_, 0, SETTINGS_FIELDS.size()) * p.dpi / std::max(options_.dpi, 1));
    const int cw = char_width(p);
    const int content_w =
        std::max({label_w + ENTRY_CHARS * cw + 2 * p.scaled(PAD), p.scaled(HELP_WRAP), p.scaled(MESSAGE_WRAP),
                  p.scaled(110 + 8 + PANEL_WRAP),
                  static_cast<int>(measure(p, &Fonts::small, widen(ROOM_PANEL_FOOTER), 0).cx)});
    RECT client{};
    GetClientRect(p.hwnd, &client);
    const int width = first ? content_w + 2 * m : std::max<int>(client.right, content_w + 2 * m);
    int y = m;
    SIZE hs = measure(p, &Fonts::heading, widen(SETTINGS_HEADING), 0);
    put(heading_.hwnd, m, y, hs.cx, hs.cy);
    y += hs.cy + p.scaled(8);
    // The rights warning takes room only while it says something.
    if (rights_.hwnd) {
      const std::wstring text = window_text(rights_.hwnd);
      const int h = text.empty() ? 0 : measure(p, &Fonts::bold, text, MESSAGE_WRAP).cy;
      put(rights_.hwnd, m, y, text.empty() ? 0 : p.scaled(MESSAGE_WRAP), h);
      if (h > 0) y += h + p.scaled(8);
    }
    SIZE w1 = measure(p, &Fonts::bold, widen(WARNING_FIRST), 0);
    SIZE w2 = measure(p, &Fonts::small, widen(WARNING_SECOND), 0);
    const int pad = p.scaled(8);
    warning_box_ = {m, y, content_w, w1.cy + w2.cy + 2 * pad + p.scaled(2)};
    put(warn1_.hwnd, m + pad, y + pad, w1.cx, w1.cy);
    put(warn2_.hwnd, m + pad, y + pad + w1.cy + p.scaled(2), w2.cx, w2.cy);
    y += warning_box_.h + p.scaled(12);
    const std::size_t n = SETTINGS_TABS[0].fields.size();
    for (std::size_t i = 0; i < n; ++i) y = layout_field(p, i, m, y, label_w);
    y += p.scaled(std::max(0, 150 - 46 * static_cast<int>(n)));
    if (panel_heading_.hwnd) {
      SIZE h = measure(p, &Fonts::normal, window_text(panel_heading_.hwnd), 0);
      put(panel_heading_.hwnd, m, y, content_w, h.cy);
      y += h.cy + p.scaled(6);
      const int bw = p.scaled(110);
      for (int ch = 0; ch < 4; ++ch) {
        const int bh = measure(p, &Fonts::normal, L"Ag", 0).cy + p.scaled(8);
        SIZE l = measure(p, &Fonts::normal, window_text(channel_labels_[ch].hwnd), PANEL_WRAP);
        put(channel_buttons_[ch].hwnd, m, y, bw, bh);
        put(channel_labels_[ch].hwnd, m + bw + p.scaled(8), y + p.scaled(4), p.scaled(PANEL_WRAP), l.cy);
        y += std::max<int>(bh, l.cy + p.scaled(4)) + p.scaled(4);
      }
      SIZE f = measure(p, &Fonts::small, widen(ROOM_PANEL_FOOTER), 0);
      put(footer_.hwnd, m, y + p.scaled(2), f.cx, f.cy);
      y += f.cy + p.scaled(10);
    }
    if (learn_note_.hwnd) {
      // The learned-data buttons one above the other, equally wide, and their note to the right of both,
      // narrowed to what is left of the content width.
      const int bh = measure(p, &Fonts::normal, L"Ag", 0).cy + p.scaled(8);
      int bw = 0;
      for (const Control* c : {&learn_btn_, &forget_btn_}) {
        if (c->hwnd) bw = std::max(bw, button_width(p, *c));
      }
      int by = y;
      for (const Control* c : {&learn_btn_, &forget_btn_}) {
        if (!c->hwnd) continue;
        put(c->hwnd, m, by, bw, bh);
        by += bh + p.scaled(6);
      }
      const int note_x = bw + p.scaled(8);
      const int wrap = std::clamp(MulDiv(content_w - note_x, 96, p.dpi), 80, LEARN_WRAP);
      SIZE note = measure(p, &Fonts::small, window_text(learn_note_.hwnd), wrap);
      put(learn_note_.hwnd, m + note_x, y + p.scaled(2), p.scaled(wrap), note.cy);
      y = std::max<int>(by - p.scaled(6), y + note.cy + p.scaled(2)) + p.scaled(10);
    }
    SIZE msg = measure(p, &Fonts::normal, window_text(message_.hwnd), MESSAGE_WRAP);
    put(message_.hwnd, m, y, p.scaled(MESSAGE_WRAP), msg.cy);
    y += msg.cy + p.scaled(10);
    const int bh = measure(p, &Fonts::bold, L"Ag", 0).cy + p.scaled(12);
    int x = m;
    for (Control* c : {&settings_btn_, &quit_btn_}) {
      if (!c->hwnd) continue;
      const int bw = button_width(p, *c);
      put(c->hwnd, x, y, bw, bh);
      x += bw + p.scaled(8);
    }
    int right = width - m;
    for (Control* c : {&minimise_btn_, &save_btn_}) {
      const int bw = button_width(p, *c);
      right -= bw;
      put(c->hwnd, right, y, bw, bh);
      right -= p.scaled(8);
    }
    y += bh + m;
    if (first) {
      size_window(p, width, y);
    } else if (y > client.bottom && !IsIconic(p.hwnd)) {
      // A line that appeared later (the rights warning, a longer note) makes the window taller.
      size_window(p, std::max<int>(client.right, width), y);
    }
  }

  void layout_options(bool first) {
    Pane& p = options_;
    const int m = p.scaled(MARGIN);
    const int label_w = label_width(p, 0, SETTINGS_FIELDS.size());
    const int cw = char_width(p);
    const int content_w = std::max(label_w + ENTRY_CHARS * cw + 2 * p.scaled(PAD), p.scaled(HELP_WRAP));
    // Tab captions: 16 px each side, 7 above and below, no borders.
    int x = m;
    const int th = measure(p, &Fonts::normal, L"Ag", 0).cy + 2 * p.scaled(7);
    for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) {
      const int tw = measure(p, &Fonts::normal, widen(SETTINGS_TABS[t].name), 0).cx + 2 * p.scaled(16);
      put(tabs_[t].hwnd, x, m, tw, th);
      x += tw;
    }
    const int top = m + th + p.scaled(12);
    page_box_ = {m, m + th, content_w, 0};
    int tallest = 0;
    for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) {
      const std::size_t from =
          static_cast<std::size_t>(SETTINGS_TABS[t].fields.data() - SETTINGS_FIELDS.data());
      int y = top;
      for (std::size_t i = from; i < from + SETTINGS_TABS[t].fields.size(); ++i)
        y = layout_field(p, i, m, y, label_w);
      tallest = std::max(tallest, y);
    }
    page_box_.h = tallest - page_box_.y;
    if (first) size_window(p, content_w + 2 * m, tallest + m);
  }

  // Sizes a window to hold a client area of w × h and makes that its minimum, the height capped at the
  // screen height minus 80 pixels.
  void size_window(Pane& p, int w, int h) {
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(p.hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(p.hwnd, GWL_EXSTYLE)));
    const int screen_h = GetSystemMetrics(SM_CYSCREEN);
    const int ww = r.right - r.left;
    const int wh = std::min<int>(r.bottom - r.top, screen_h - 80);
    if (p.min_size.cx == 0) p.min_size = {ww, wh};
    p.min_size.cy = std::max<LONG>(p.min_size.cy, wh);
    SetWindowPos(p.hwnd, nullptr, 0, 0, ww, wh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void place_initially() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT a{}, b{};
    GetWindowRect(main_.hwnd, &a);
    GetWindowRect(options_.hwnd, &b);
    const int aw = a.right - a.left, ah = a.bottom - a.top, bw = b.right - b.left;
    const int x = work.left + (work.right - work.left - aw) / 2;
    const int y = work.top + std::max<int>(0, (work.bottom - work.top - ah) / 2);
    SetWindowPos(main_.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int ox = x + aw + 12 + bw <= work.right ? x + aw + 12 : std::max<int>(work.left, x - bw - 12);
    SetWindowPos(options_.hwnd, nullptr, ox, work.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // --- showing results ------------------------------------------------------------------------------

  static void set_text(HWND h, const ColouredText& t) {
    if (!h) return;
    const std::wstring w = widen(t.text);
    if (window_text(h) != w) SetWindowTextW(h, w.c_str());
    if (static_cast<std::uint32_t>(GetWindowLongPtrW(h, GWLP_USERDATA)) != t.colour) {
      SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(t.colour));
    }
    InvalidateRect(h, nullptr, TRUE);
  }

  void select_page(std::size_t page) {
    page_ = page;
    for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) {
      const bool on = t == page + 1;
      SetWindowLongPtrW(tabs_[t].hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(on ? UI_PLASMA : UI_DIM));
      InvalidateRect(tabs_[t].hwnd, nullptr, TRUE);
      const std::size_t from =
          static_cast<std::size_t>(SETTINGS_TABS[t].fields.data() - SETTINGS_FIELDS.data());
      for (std::size_t i = from; i < from + SETTINGS_TABS[t].fields.size(); ++i) {
        for (HWND h : {fields_[i].label.hwnd, fields_[i].widget.hwnd, fields_[i].help.hwnd}) {
          ShowWindow(h, on ? SW_SHOWNA : SW_HIDE);
        }
      }
    }
    if (options_.hwnd) InvalidateRect(options_.hwnd, nullptr, TRUE);
  }

  void refresh_room() {
    if (!cb_.sync_info || !panel_heading_.hwnd) return;
    std::optional<Json> record;
    try {
      record = cb_.sync_info();
    } catch (...) {
      record.reset();  // a record that cannot be read shows as no room
    }
    RoomPanel panel = room_panel(record);
    if (shown_panel_ && *shown_panel_ == panel) return;
    const bool reflow = !shown_panel_ || [&] {
      for (int ch = 0; ch < 4; ++ch) {
        if (shown_panel_->rows[ch].label.text != panel.rows[ch].label.text) return true;
      }
      return false;
    }();
    set_text(panel_heading_.hwnd, panel.heading);
    for (int ch = 0; ch < 4; ++ch) {
      set_text(channel_buttons_[ch].hwnd, panel.rows[ch].button);
      EnableWindow(channel_buttons_[ch].hwnd, panel.rows[ch].enabled);
      set_text(channel_labels_[ch].hwnd, panel.rows[ch].label);
    }
    const bool had = shown_panel_.has_value();
    shown_panel_ = std::move(panel);
    if (had && reflow) layout(main_, false);
  }

  void save() {
    std::map<std::string, std::string> texts;
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
      texts[std::string(SETTINGS_FIELDS[i].key)] = narrow(window_text(fields_[i].widget.hwnd));
    }
    SaveOutcome out = save_settings(cfg_, texts, cb_.write, cb_.on_save);
    if (!exists()) return;  // on_save may have ended the program
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) set_text(fields_[i].help.hwnd, out.help[i]);
    set_text(message_.hwnd, out.message);
    if (out.page) select_page(*out.page - 1);
    if (out.saved && out.written) {
      SetTimer(main_.hwnd, SAVED_TIMER, static_cast<UINT>(SAVED_MESSAGE_SECS * 1000), nullptr);
    } else {
      KillTimer(main_.hwnd, SAVED_TIMER);
    }
    layout(main_, false);
    layout(options_, false);
  }

  void join(int channel) {
    if (!cb_.sync_info) return;
    std::optional<Json> record;
    try {
      record = cb_.sync_info();
    } catch (...) {
      return;
    }
    if (!can_join(record, channel)) return;
    if (cb_.on_join) cb_.on_join(channel);
    refresh_room();
  }

  // The forget button's state and the note beside the learned-data buttons; true when the note's text
  // changed, so that the layout follows it.
  bool update_learned() {
    if (forget_btn_.hwnd && cb_.has_learned) {
      bool any = true;
      try {
        any = cb_.has_learned();
      } catch (...) {
        any = true;  // a question that cannot be answered leaves the button usable
      }
      // A disabled button cannot keep the keyboard: it moves on to the next control.
      if (!any && GetFocus() == forget_btn_.hwnd) SendMessageW(main_.hwnd, WM_NEXTDLGCTL, 0, FALSE);
      if ((IsWindowEnabled(forget_btn_.hwnd) != FALSE) != any) EnableWindow(forget_btn_.hwnd, any);
    }
    if (!cb_.learned_note || !learn_note_.hwnd) return false;
    ColouredText note;
    try {
      note = cb_.learned_note();
    } catch (...) {
      note = {};  // a note that cannot be had shows as none
    }
    const std::wstring before = window_text(learn_note_.hwnd);
    set_text(learn_note_.hwnd, note);
    return window_text(learn_note_.hwnd) != before;
  }

  // The rights warning above the warning box; true when its text changed.
  bool update_rights() {
    if (!cb_.game_outranks || !rights_.hwnd) return false;
    bool outranked = false;
    try {
      outranked = cb_.game_outranks();
    } catch (...) {
      outranked = false;  // nothing known: nothing to warn about
    }
    const std::wstring before = window_text(rights_.hwnd);
    set_text(rights_.hwnd, rights_line(outranked));
    return window_text(rights_.hwnd) != before;
  }

  void show_options() {
    ShowWindow(options_.hwnd, SW_SHOWNORMAL);
    SetWindowPos(options_.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(options_.hwnd);
  }

  void destroy_windows() {
    if (options_.hwnd && IsWindow(options_.hwnd)) DestroyWindow(options_.hwnd);
    if (main_.hwnd && IsWindow(main_.hwnd)) DestroyWindow(main_.hwnd);
  }

  // --- painting -------------------------------------------------------------------------------------

  void paint(Pane& pane) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(pane.hwnd, &ps);
    RECT all{};
    GetClientRect(pane.hwnd, &all);
    FillRect(dc, &all, bg_->get());
    auto fill = [&](const Box& b, HBRUSH brush) {
      RECT r{b.x, b.y, b.x + b.w, b.y + b.h};
      FillRect(dc, &r, brush);
    };
    auto outline = [&](const Box& b, std::uint32_t colour) {
      SetDCBrushColor(dc, ref(colour));
      RECT r{b.x, b.y, b.x + b.w, b.y + b.h};
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    };
    if (&pane == &main_) {
      fill(warning_box_, ink2_->get());
      outline(warning_box_, UI_LINE);
    } else {
      Box line{page_box_.x, page_box_.y - 1, page_box_.w, 1};
      fill(line, ink3_->get());
    }
    const HWND focus = GetFocus();
    for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
      const FieldControls& f = fields_[i];
      if (GetParent(f.widget.hwnd) != pane.hwnd || !IsWindowVisible(f.widget.hwnd)) continue;
      if (is_drop_down(SETTINGS_FIELDS[i].kind)) continue;  // the drop-down paints its own face
      fill(f.frame, ink3_->get());
      outline(f.frame, focus == f.widget.hwnd ? UI_ICE : UI_LINE);
    }
    EndPaint(pane.hwnd, &ps);
  }

  void draw_button(const DRAWITEMSTRUCT& d, const Pane& pane) {
    const auto colour = static_cast<std::uint32_t>(GetWindowLongPtrW(d.hwndItem, GWLP_USERDATA));
    const int id = static_cast<int>(d.CtlID);
    const bool save = id == SETTINGS_ID_SAVE_BUTTON;
    const bool tab = id > SETTINGS_ID_TAB && id <= SETTINGS_ID_TAB + 4;
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    const bool disabled = (d.itemState & ODS_DISABLED) != 0;
    std::uint32_t face = UI_INK2;
    if (save) face = UI_PLASMA;
    if (tab && colour == UI_PLASMA) face = UI_INK3;
    if (pressed && !save) face = UI_LINE;
    SetDCBrushColor(d.hDC, ref(face));
    RECT r = d.rcItem;
    FillRect(d.hDC, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    if ((d.itemState & ODS_FOCUS) && !tab) {
      SetDCBrushColor(d.hDC, ref(UI_ICE));
      FrameRect(d.hDC, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }
    HFONT font = save ? pane.fonts.bold->get() : pane.fonts.normal->get();
    Selection sel(d.hDC, font);
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, ref(disabled ? UI_DIM : colour));
    const std::wstring text = window_text(d.hwndItem);
    DrawTextW(d.hDC, text.c_str(), static_cast<int>(text.size()), &r,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  }

  void draw_combo_item(const DRAWITEMSTRUCT& d, const Pane& pane) {
    const bool face = (d.itemState & ODS_COMBOBOXEDIT) != 0;
    const bool selected = (d.itemState & ODS_SELECTED) != 0 && !face;
    SetDCBrushColor(d.hDC, ref(selected ? UI_LINE : UI_INK3));
    RECT r = d.rcItem;
    FillRect(d.hDC, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    if (d.itemID == static_cast<UINT>(-1)) return;
    const auto len = SendMessageW(d.hwndItem, CB_GETLBTEXTLEN, d.itemID, 0);
    if (len < 0) return;
    std::wstring text(static_cast<std::size_t>(len) + 1, L'\0');
    SendMessageW(d.hwndItem, CB_GETLBTEXT, d.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(len));
    Selection sel(d.hDC, pane.fonts.normal->get());
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, ref(UI_TEXT));
    r.left += pane.scaled(PAD);
    DrawTextW(d.hDC, text.c_str(), static_cast<int>(text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }

  // The closed drop-down's whole face: fill, outline (ice while focused), text and arrow.
  void paint_combo(HWND combo) {
    Pane& pane = GetParent(combo) == main_.hwnd ? main_ : options_;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(combo, &ps);
    RECT r{};
    GetClientRect(combo, &r);
    SetDCBrushColor(dc, ref(UI_INK3));
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(dc, ref(GetFocus() == combo ? UI_ICE : UI_LINE));
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    const std::wstring text = window_text(combo);
    {
      Selection sel(dc, pane.fonts.normal->get());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ref(UI_TEXT));
      RECT t = r;
      t.left += pane.scaled(PAD) + 1;
      t.right -= pane.scaled(18);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    const int s = pane.scaled(4);
    const int cx = r.right - pane.scaled(10);
    const int cy = (r.top + r.bottom) / 2;
    POINT arrow[3] = {{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2 + 1}};
    SetDCBrushColor(dc, ref(UI_TEXT));
    SetDCPenColor(dc, ref(UI_TEXT));
    Selection pen(dc, GetStockObject(DC_PEN));
    Selection brush(dc, GetStockObject(DC_BRUSH));
    Polygon(dc, arrow, 3);
    EndPaint(combo, &ps);
  }

  static LRESULT CALLBACK combo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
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

  // --- messages -------------------------------------------------------------------------------------

  void command(Pane& pane, int id, int code) {
    if (id == IDOK) return save();
    if (id == IDCANCEL) {
      if (&pane == &main_) {
        ShowWindow(main_.hwnd, SW_MINIMIZE);
      } else {
        ShowWindow(options_.hwnd, SW_HIDE);
      }
      return;
    }
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
      InvalidateRect(pane.hwnd, nullptr, FALSE);
      return;
    }
    if (code != BN_CLICKED) return;
    if (id == SETTINGS_ID_SAVE_BUTTON) return save();
    if (id == SETTINGS_ID_MINIMISE_BUTTON) {
      ShowWindow(main_.hwnd, SW_MINIMIZE);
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

  LRESULT handle(Pane& pane, UINT msg, WPARAM wp, LPARAM lp) {
    HWND hwnd = pane.hwnd;
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        paint(pane);
        return 0;
      case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        auto colour =
            static_cast<std::uint32_t>(GetWindowLongPtrW(reinterpret_cast<HWND>(lp), GWLP_USERDATA));
        SetTextColor(dc, ref(colour));
        const bool in_box =
            reinterpret_cast<HWND>(lp) == warn1_.hwnd || reinterpret_cast<HWND>(lp) == warn2_.hwnd;
        SetBkColor(dc, ref(in_box ? UI_INK2 : UI_BG));
        return reinterpret_cast<LRESULT>(in_box ? ink2_->get() : bg_->get());
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, ref(UI_TEXT));
        SetBkColor(dc, ref(UI_INK3));
        return reinterpret_cast<LRESULT>(ink3_->get());
      }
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
      case WM_DPICHANGED: {  // new fonts and layout at the new monitor's scale
        pane.dpi = HIWORD(wp) ? HIWORD(wp) : pane.dpi;
        pane.fonts.make(pane.dpi);
        apply_fonts(pane);
        pane.min_size = {0, 0};
        layout(pane, true);
        const auto* r = reinterpret_cast<const RECT*>(lp);
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_TIMER:
        if (wp == ROOM_TIMER) refresh_room();
        if (wp == LIVE_TIMER) {
          // Both are asked, and the layout follows once when either changed.
          const bool learned_changed = update_learned();
          const bool rights_changed = update_rights();
          if (learned_changed || rights_changed) layout(main_, false);
        }
        if (wp == SAVED_TIMER) {
          KillTimer(hwnd, SAVED_TIMER);
          if (narrow(window_text(message_.hwnd)) == SAVED_MESSAGE) {
            set_text(message_.hwnd, {"", UI_AMBER});
            layout(main_, false);
          }
        }
        return 0;
      case WM_CLOSE:
        if (&pane == &options_) {
          ShowWindow(hwnd, SW_HIDE);
        } else {
          destroy_windows();
        }
        return 0;
      case WM_DESTROY:
        unwatch_keys(hwnd);
        if (&pane == &main_) {
          KillTimer(hwnd, ROOM_TIMER);
          KillTimer(hwnd, SAVED_TIMER);
          KillTimer(hwnd, LIVE_TIMER);
          if (options_.hwnd && IsWindow(options_.hwnd)) DestroyWindow(options_.hwnd);
        }
        return 0;
      case WM_NCDESTROY: {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        pane.hwnd = nullptr;
        if (&pane == &main_ && !closed_) {
          closed_ = true;
          // Keeps this object alive while on_close runs, whatever on_close releases.
          auto keep = weak_from_this().lock();
          if (cb_.on_close) cb_.on_close();
        }
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  void apply_fonts(Pane& pane) {
    auto set = [&](const Control& c) {
      if (c.hwnd && GetParent(c.hwnd) == pane.hwnd)
        SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>((pane.fonts.*c.font)->get()), TRUE);
    };
    for (const Control* c :
         {&heading_, &warn1_, &warn2_, &rights_, &panel_heading_, &footer_, &learn_btn_, &forget_btn_,
          &learn_note_, &message_, &settings_btn_, &quit_btn_, &save_btn_, &minimise_btn_}) {
      set(*c);
    }
    for (int ch = 0; ch < 4; ++ch) {
      set(channel_buttons_[ch]);
      set(channel_labels_[ch]);
    }
    for (const Control& t : tabs_) set(t);
    for (const FieldControls& f : fields_) {
      set(f.label);
      set(f.help);
      set(f.widget);
    }
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      auto* self = static_cast<SettingsUi*>(cs->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      // The pane learns its window here, so messages sent during creation already find it.
      wchar_t cls[64] = {};
      GetClassNameW(hwnd, cls, 64);
      (lstrcmpW(cls, OPTIONS_WINDOW_CLASS) == 0 ? self->options_ : self->main_).hwnd = hwnd;
    }
    auto* self = reinterpret_cast<SettingsUi*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    Pane& pane = hwnd == self->options_.hwnd ? self->options_ : self->main_;
    if (pane.hwnd != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(pane, msg, wp, lp);
  }

  struct FieldControls {
    Control label, widget, help;
    Box frame;
  };

  Settings& cfg_;
  std::string version_;
  SettingsCallbacks cb_;
  Pane main_, options_;
  BrushSlot bg_, ink2_, ink3_;
  Control heading_, warn1_, warn2_, rights_, panel_heading_, footer_, learn_btn_, forget_btn_, learn_note_,
      message_;
  Control settings_btn_, quit_btn_, save_btn_, minimise_btn_;
  std::array<Control, 4> channel_buttons_{}, channel_labels_{};
  std::array<Control, 5> tabs_{};
  std::array<FieldControls, 29> fields_{};
  Box warning_box_, page_box_;
  std::size_t page_ = 0;
  std::optional<RoomPanel> shown_panel_;
  bool closed_ = false;
  bool built_ = false;
  // Opened quietly: the first field gets the keyboard when the window is first raised.
  bool focus_first_on_raise_ = false;
  std::optional<MemoryDc> measure_dc_;
};

}  // namespace

std::shared_ptr<SettingsWindow> open_settings_window(void* parent, Settings& cfg, const std::string& version,
                                                     SettingsCallbacks callbacks, bool quietly) {
  auto ui = std::make_shared<SettingsUi>(cfg, version, std::move(callbacks));
  if (!ui->build(static_cast<HWND>(parent), quietly)) return nullptr;
  return ui;
}

}  // namespace quorvel
