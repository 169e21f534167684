// The settings windows on Windows: building them, measuring their texts and moving their controls to the
// boxes settings_layout decides, and showing what settings_form (texts, choices, Save) and room_panel
// decide. Painting: settings_paint_win32.cpp; messages and keys: settings_messages_win32.cpp.
#include "settings/settings_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/dll.h"
#include "platform/utf16.h"
#include "settings/settings_window_ids.h"

namespace quorvel {

namespace {

// The face name the windows use: Consolas, or the first installed of a few monospaced faces where it is
// missing (under Wine, for one), else whatever fixed-pitch face the font mapper picks.
bool font_installed(const wchar_t* face) {
  ScreenDc screen;
  LOGFONTW want{};
  // DEFAULT_CHARSET with a face name matches the face in whatever character set it offers, so the
  // answer depends on the name alone.
  want.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(want.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(
      screen.get(), &want,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lp) -> int {
        *reinterpret_cast<bool*>(lp) = true;
        // One match is enough: returning zero ends the enumeration, after the flag has been set
        // through lp.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The search runs once, on the first call, and its result is kept for the life of the process. The
// pointers are to string literals, so they stay valid for every later caller.
const wchar_t* face_name() {
  static const wchar_t* face = [] {
    for (const wchar_t* f : {L"Consolas", L"DejaVu Sans Mono", L"Lucida Console", L"Courier New"}) {
      if (font_installed(f)) return f;
    }
    // With none of the four installed the name is still passed on; CreateFontW then substitutes by
    // the pitch and family that make() asks for.
    return L"Consolas";
  }();
  return face;
}

// The DPI of a window's monitor (per-monitor awareness), else the screen's.
int dpi_of(HWND hwnd) {
  // Looked up by name: older systems lack it.
  static auto get_dpi = loaded_proc<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
  if (hwnd && get_dpi) {
    // GetDpiForWindow gives 0 for a handle that is not a window, which falls through to the
    // screen's DPI.
    if (UINT dpi = get_dpi(hwnd)) return static_cast<int>(dpi);
  }
  ScreenDc screen;
  int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

// Optional controls that were not created have a null handle and are skipped here, so the layout
// code can place everything without testing. Nothing is repainted by the move; layout() redraws
// the whole window afterwards.
void put(HWND h, const Box& b) {
  if (h) MoveWindow(h, b.x, b.y, b.w, b.h, FALSE);
}

}  // namespace

std::wstring window_text(HWND h) {
  const int n = GetWindowTextLengthW(h);
  if (n <= 0) return {};
  // One extra character holds the terminator that GetWindowTextW writes. The reported length may
  // be larger than the real text, so the string is cut to the count actually copied.
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(got, 0)));
  return w;
}

// Makes the four fonts for one DPI. Controls hold only the font handles, so apply_fonts has to
// follow for the controls to use the new ones.
void SettingsFonts::make(int dpi) {
  auto font = [&](GdiObject<HFONT>& slot, int points, bool is_bold) {
    // The negative height asks for character height rather than cell height. Points become pixels
    // at 72 to the inch: 9 points are 12 pixels at 96 DPI, and 12 points are 24 pixels at 144 DPI.
    slot.reset(CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, is_bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face_name()));
  };
  font(heading, 12, true);
  font(bold, 9, true);
  font(normal, 9, false);
  font(small, 8, false);
}

HFONT SettingsFonts::get(SettingsFont font) const {
  switch (font) {
    case SettingsFont::heading:
      return heading.get();
    case SettingsFont::bold:
      return bold.get();
    case SettingsFont::small:
      return small.get();
    case SettingsFont::normal:
      break;
  }
  return normal.get();
}

// Only stores its arguments; build() makes the windows. The settings are held by reference, so
// they must outlive this object.
SettingsUi::SettingsUi(Settings& cfg, std::string version, SettingsCallbacks callbacks)
    : cfg_(cfg), version_(std::move(version)), cb_(std::move(callbacks)) {}

SettingsUi::~SettingsUi() {
  // The program is ending: nothing is told any more.
  cb_ = {};
  destroy_windows();
}

// Builds both windows hidden, then fills, measures, sizes and places them before the main one is
// shown. Returns false as soon as a class or window cannot be made; what exists by then is
// destroyed by the destructor.
bool SettingsUi::build(HWND parent, bool quietly) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!register_class(inst, SETTINGS_WINDOW_CLASS) || !register_class(inst, OPTIONS_WINDOW_CLASS))
    return false;
  bg_.reset(CreateSolidBrush(colour_ref(UI_BG)));
  ink2_.reset(CreateSolidBrush(colour_ref(UI_INK2)));
  ink3_.reset(CreateSolidBrush(colour_ref(UI_INK3)));
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const DWORD ex = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  // Each pane takes its window on WM_NCCREATE (proc), so messages sent during creation already find it.
  if (!CreateWindowExW(ex, SETTINGS_WINDOW_CLASS, widen(settings_title(version_, "Settings")).c_str(), style,
                       CW_USEDEFAULT, CW_USEDEFAULT, 400, 400, parent, nullptr, inst, this))
    return false;
  // The main window owns this one, so Windows keeps Options above it and destroys Options along
  // with it. The main window must therefore be created first.
  if (!CreateWindowExW(ex, OPTIONS_WINDOW_CLASS, widen(settings_title(version_, "Options")).c_str(), style,
                       CW_USEDEFAULT, CW_USEDEFAULT, 400, 400, main_.hwnd(), nullptr, inst, this))
    return false;
  // DPI comes before fonts and fonts before layout, because every measured text depends on both.
  // The two windows may be on monitors with different DPI, so each has its own.
  main_.dpi = dpi_of(main_.hwnd());
  options_.dpi = dpi_of(options_.hwnd());
  main_.fonts.make(main_.dpi);
  options_.fonts.make(options_.dpi);
  create_controls(inst);
  apply_fonts(main_);
  apply_fonts(options_);
  // All texts go in before the first layout, which reads them back from the controls to decide the
  // sizes of the boxes and windows.
  fill_fields();
  refresh_room();
  update_learned();
  update_rights();
  layout(main_, true);
  layout(options_, true);
  place_initially();
  watch_dialog_keys(main_.hwnd());
  watch_dialog_keys(options_.hwnd());
  built_ = true;
  // Each timer is started only if there is something for it to refresh: the room panel for the
  // first, the learned-data note or the rights warning for the second.
  if (cb_.sync_info) SetTimer(main_.hwnd(), ROOM_TIMER, 1000, nullptr);
  if (learn_note_.hwnd || rights_.hwnd) SetTimer(main_.hwnd(), LIVE_TIMER, 1000, nullptr);
  if (quietly) {
    // Minimised without taking the activation from whatever the user is working in. Focus is not
    // set now; the flag leaves that to the first raise().
    ShowWindow(main_.hwnd(), SW_SHOWMINNOACTIVE);
    focus_first_on_raise_ = true;
    return true;
  }
  ShowWindow(main_.hwnd(), SW_SHOWNORMAL);
  SetForegroundWindow(main_.hwnd());
  focus_first();
  return true;
}

bool SettingsUi::exists() const {
  return main_.hwnd() != nullptr && IsWindow(main_.hwnd());
}

void SettingsUi::raise() {
  if (!exists()) return;
  // SW_SHOW alone would leave a minimised window minimised, so it is restored first.
  if (IsIconic(main_.hwnd())) ShowWindow(main_.hwnd(), SW_RESTORE);
  ShowWindow(main_.hwnd(), SW_SHOW);
  // Puts the window back at the front of the topmost windows without changing its position or
  // size.
  SetWindowPos(main_.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(main_.hwnd());
  // The flag is cleared as it is read, so later raises leave the keyboard on the control where the
  // user left it.
  if (std::exchange(focus_first_on_raise_, false)) focus_first();
}

void SettingsUi::close() {
  destroy_windows();
}

// --- building ---------------------------------------------------------------------------------------

void SettingsUi::focus_first() {
  // With no starting control this finds the first tab stop that is visible and enabled, which
  // follows creation order.
  if (HWND first = GetNextDlgTabItem(main_.hwnd(), nullptr, FALSE)) SetFocus(first);
}

bool SettingsUi::register_class(HINSTANCE inst, const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class stays registered after its windows are gone, and registering the same name again would
  // fail, so an existing one counts as success.
  if (GetClassInfoExW(inst, name, &wc)) return true;
  // No background brush is set in the class, so Windows does not erase these windows by itself;
  // their background has to be painted by the window procedure.
  wc.lpfnWndProc = &SettingsUi::proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

HWND SettingsUi::child(HINSTANCE inst, SettingsPane& pane, const wchar_t* cls, DWORD style, int id,
                       std::uint32_t colour) {
  // Created with no size or position; the layout gives it both. For a child window the menu
  // argument carries the control id, which comes back in its WM_COMMAND and WM_DRAWITEM messages.
  HWND h = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, pane.hwnd(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
  SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  return h;
}

SettingsControl SettingsUi::label(HINSTANCE inst, SettingsPane& pane, int id, std::string_view text,
                                  std::uint32_t colour, SettingsFont font) {
  // SS_NOPREFIX shows an ampersand in the text as it is instead of turning it into an underline.
  // The measurer uses DT_NOPREFIX to match.
  SettingsControl c{child(inst, pane, L"STATIC", SS_LEFT | SS_NOPREFIX, id, colour), font};
  SetWindowTextW(c.hwnd, widen(text).c_str());
  return c;
}

SettingsControl SettingsUi::button(HINSTANCE inst, SettingsPane& pane, int id, std::string_view text,
                                   std::uint32_t colour, SettingsFont font) {
  // An owner-drawn button paints nothing itself: its look comes from the parent's handling of
  // WM_DRAWITEM.
  SettingsControl c{child(inst, pane, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, id, colour), font};
  SetWindowTextW(c.hwnd, widen(text).c_str());
  return c;
}

// Creates the controls of both windows. Those that depend on a callback are created only if it was
// given; otherwise their handle stays null, and the rest of the class takes that to mean the
// control is absent.
void SettingsUi::create_controls(HINSTANCE inst) {
  heading_ = label(inst, main_, SETTINGS_ID_HEADING, SETTINGS_HEADING, UI_PLASMA, SettingsFont::heading);
  warn1_ = label(inst, main_, SETTINGS_ID_WARNING, WARNING_FIRST, UI_AMBER, SettingsFont::bold);
  warn2_ = label(inst, main_, SETTINGS_ID_WARNING + 1, WARNING_SECOND, UI_DIM, SettingsFont::small);
  if (cb_.game_outranks) rights_ = label(inst, main_, SETTINGS_ID_RIGHTS, "", UI_AMBER, SettingsFont::bold);
  // The first tab is the main window's own set of fields and gets no button, so tabs_[0] stays
  // empty and the count starts at 1.
  for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) {
    tabs_[t] = button(inst, options_, SETTINGS_ID_TAB + static_cast<int>(t), SETTINGS_TABS[t].name, UI_DIM);
  }
  for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
    const SettingsField& f = SETTINGS_FIELDS[i];
    // This relies on the first tab's fields standing at the front of SETTINGS_FIELDS: indexes
    // below that tab's size go to the main window, the others to Options.
    SettingsPane& pane = i < SETTINGS_TABS[0].fields.size() ? main_ : options_;
    const int id = static_cast<int>(i);
    fields_[i].label = label(inst, pane, SETTINGS_ID_LABEL + id, f.label, UI_TEXT, SettingsFont::normal);
    fields_[i].help = label(inst, pane, SETTINGS_ID_HELP + id, f.help, UI_DIM, SettingsFont::small);
    if (is_drop_down(f.kind)) {
      HWND combo = child(inst, pane, L"COMBOBOX",
                         CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
                         SETTINGS_ID_FIELD + id);
      // The subclass procedure is static and receives this object through its data argument, so
      // the object must exist for as long as the box sends messages.
      SetWindowSubclass(combo, &SettingsUi::combo_proc, 1, reinterpret_cast<DWORD_PTR>(this));
      fields_[i].widget = {combo, SettingsFont::normal};
    } else {
      HWND edit = child(inst, pane, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, SETTINGS_ID_FIELD + id);
      // Whatever is pasted is kept whole; validation decides what it becomes.
      SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
      fields_[i].widget = {edit, SettingsFont::normal};
    }
  }
  if (cb_.sync_info) {
    panel_heading_ = label(inst, main_, SETTINGS_ID_PANEL_HEADING, "", UI_TEXT, SettingsFont::normal);
    for (int ch = 0; ch < 4; ++ch) {
      // Channel ids start one above their base: channel index 0 gets base + 1 and index 3 gets
      // base + 4.
      channel_buttons_[ch] = button(inst, main_, SETTINGS_ID_CHANNEL_BUTTON + ch + 1, "", UI_TEXT);
      channel_labels_[ch] =
          label(inst, main_, SETTINGS_ID_CHANNEL_LABEL + ch + 1, "", UI_DIM, SettingsFont::normal);
    }
    footer_ = label(inst, main_, SETTINGS_ID_FOOTER, ROOM_PANEL_FOOTER, UI_DIM, SettingsFont::small);
  }
  if (cb_.on_learn) learn_btn_ = button(inst, main_, SETTINGS_ID_LEARN_BUTTON, LEARN_CLOCK_BUTTON, UI_ICE);
  if (cb_.on_forget)
    forget_btn_ = button(inst, main_, SETTINGS_ID_FORGET_BUTTON, FORGET_LEARNED_BUTTON, UI_AMBER);
  // One note serves both learned-data buttons, so either of them is reason enough to create it.
  if (learn_btn_.hwnd || forget_btn_.hwnd)
    learn_note_ = label(inst, main_, SETTINGS_ID_LEARN_NOTE, "", UI_TEXT, SettingsFont::small);
  message_ = label(inst, main_, SETTINGS_ID_MESSAGE, "", UI_AMBER, SettingsFont::normal);
  // Creation order is the Tab order: the fields top to bottom, the room panel, then the buttons.
  settings_btn_ = button(inst, main_, SETTINGS_ID_OPTIONS_BUTTON, OPTIONS_BUTTON, UI_ICE);
  if (cb_.on_quit) quit_btn_ = button(inst, main_, SETTINGS_ID_QUIT_BUTTON, QUIT_BUTTON, UI_AMBER);
  save_btn_ = button(inst, main_, SETTINGS_ID_SAVE_BUTTON, SAVE_BUTTON, UI_SAVE_TEXT, SettingsFont::bold);
  minimise_btn_ = button(inst, main_, SETTINGS_ID_MINIMISE_BUTTON, MINIMISE_BUTTON, UI_TEXT);
  // Shows the first Options page and hides the fields of the other pages, which were all created
  // visible and would otherwise lie on top of one another.
  select_page(0);
}

// Puts the current settings into the entries and drop-down lists. It adds the choices without
// clearing a list first, so it is meant to run once per set of controls.
void SettingsUi::fill_fields() {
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
    // The list is created without CBS_SORT, so an entry's position in it equals its index in
    // choices; the check below needs that. Starting from -1 searches the whole list.
    LRESULT at =
        SendMessageW(w, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(start.c_str()));
    // CB_FINDSTRINGEXACT ignores case; a setting that differs from its choice only in case is its own
    // entry.
    if (at != CB_ERR && widen(choices[static_cast<std::size_t>(at)]) != start) at = CB_ERR;
    // A value that is not among the choices becomes an extra last entry, so the box shows the
    // setting as it is instead of an empty selection.
    if (at == CB_ERR) at = SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(start.c_str()));
    SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
}

void SettingsUi::apply_fonts(SettingsPane& pane) {
  auto set = [&](const SettingsControl& c) {
    // Both windows' controls go through here on each call; the parent test picks out those of the
    // given pane, whose fonts fit its DPI. Absent controls are skipped.
    if (c.hwnd && GetParent(c.hwnd) == pane.hwnd())
      SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(pane.fonts.get(c.font)), TRUE);
  };
  for (const SettingsControl* c :
       {&heading_, &warn1_, &warn2_, &rights_, &panel_heading_, &footer_, &learn_btn_, &forget_btn_,
        &learn_note_, &message_, &settings_btn_, &quit_btn_, &save_btn_, &minimise_btn_}) {
    set(*c);
  }
  for (int ch = 0; ch < 4; ++ch) {
    set(channel_buttons_[ch]);
    set(channel_labels_[ch]);
  }
  for (const SettingsControl& t : tabs_) set(t);
  for (const FieldControls& f : fields_) {
    set(f.label);
    set(f.help);
    set(f.widget);
  }
}

// --- layout -----------------------------------------------------------------------------------------

MeasureSettingsText SettingsUi::measurer(SettingsPane& pane) {
  // One DC for the window's life: a layout measures a hundred texts.
  if (!measure_dc_) measure_dc_.emplace(nullptr);
  // The returned function refers to this object and the pane, so it must not outlive them. It
  // looks the font up on each call and so follows fonts remade for a new DPI.
  return [this, &pane](SettingsFont font, std::string_view text, int wrap_px) -> TextSize {
    HDC dc = measure_dc_->get();
    SelectObject(dc, pane.fonts.get(font));
    // A wrap width of 0 or less means a text that is not wrapped, measured in a rectangle too wide
    // to matter. Otherwise the words are broken at wrap_px and the height grows with the lines.
    RECT r{0, 0, wrap_px > 0 ? wrap_px : 100000, 0};
    // An empty text is measured as one space, so that it still takes up the height of a line.
    const std::wstring shown = text.empty() ? L" " : widen(text);
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wrap_px > 0 ? DT_WORDBREAK : 0));
    return {r.right - r.left, r.bottom - r.top};
  };
}

std::vector<FieldText> SettingsUi::field_texts() const {
  std::vector<FieldText> fields = settings_field_texts();
  // The help line is read from its control because save() may have replaced the standard text with
  // an error; the layout must fit what is shown now.
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].help = narrow(window_text(fields_[i].help.hwnd));
  return fields;
}

void SettingsUi::place_field(std::size_t i, const FieldBoxes& boxes, int list_item_h) {
  FieldControls& f = fields_[i];
  put(f.label.hwnd, boxes.label);
  put(f.widget.hwnd, boxes.widget);
  put(f.help.hwnd, boxes.help);
  // Kept for painting: the frame is drawn by the parent around the entry and is not part of the
  // control.
  f.frame = boxes.frame;
  if (!is_drop_down(SETTINGS_FIELDS[i].kind)) return;
  // The closed box is its selection field plus borders whose height differs between versions of the
  // common controls: the field is sized so that the whole box is one row.
  const HWND combo = f.widget.hwnd;
  RECT box{};
  GetWindowRect(combo, &box);
  // For example, a box 24 pixels high with an 18 pixel selection field has 6 pixels of borders;
  // for a 30 pixel frame the field is then set to 24.
  const int borders = (box.bottom - box.top) -
                      static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  // Index -1 addresses the closed box's selection field. Index 0 in the next call sets the height
  // for the whole list, since an owner-drawn fixed list has a single item height.
  SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), boxes.frame.h - borders);
  SendMessageW(combo, CB_SETITEMHEIGHT, 0, list_item_h);
}

// On the first pass the window is sized to its contents. On later passes the main window's
// contents follow its current width, and Options keeps its size.
void SettingsUi::layout(SettingsPane& pane, bool first) {
  if (&pane == &main_) {
    layout_main(first);
  } else {
    layout_options(first);
  }
  // Controls are moved without repainting them one by one: the window and every control are painted
  // afresh once, so that none is left showing what was under it before it moved.
  RedrawWindow(pane.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Reads the shown texts back from the controls, has layout_settings_window work out the boxes, and
// moves the controls there. Optional parts are passed on only if their controls exist.
void SettingsUi::layout_main(bool first) {
  const std::vector<FieldText> fields = field_texts();
  SettingsWindowTexts texts;
  texts.dpi = main_.dpi;
  texts.fields = fields;
  // The Options label column is measured with the fonts of the Options window, and its DPI goes
  // along, because the two windows may differ in scale.
  texts.options_label_column = label_column(fields, measurer(options_), options_.dpi);
  texts.options_dpi = options_.dpi;
  if (rights_.hwnd) texts.rights = narrow(window_text(rights_.hwnd));
  if (panel_heading_.hwnd) {
    texts.panel.emplace();
    texts.panel->heading = narrow(window_text(panel_heading_.hwnd));
    for (std::size_t ch = 0; ch < 4; ++ch)
      texts.panel->labels[ch] = narrow(window_text(channel_labels_[ch].hwnd));
  }
  texts.learn = learn_btn_.hwnd != nullptr;
  texts.forget = forget_btn_.hwnd != nullptr;
  if (learn_note_.hwnd) texts.learn_note = narrow(window_text(learn_note_.hwnd));
  texts.message = narrow(window_text(message_.hwnd));
  texts.quit = quit_btn_.hwnd != nullptr;
  RECT client{};
  GetClientRect(main_.hwnd(), &client);
  // Zero on the first pass leaves the width to the layout, and the window is then sized to
  // l.width. Later the client width the user has chosen is passed in.
  texts.width = first ? 0 : client.right;
  const SettingsWindowLayout l = layout_settings_window(texts, measurer(main_));
  put(heading_.hwnd, l.heading);
  put(rights_.hwnd, l.rights);
  warning_box_ = l.warning;
  put(warn1_.hwnd, l.warning_first);
  put(warn2_.hwnd, l.warning_second);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // l.fields has a box set for each field of both windows, under the same index; only those of
    // page 0 live here.
    if (fields[i].page == 0) place_field(i, l.fields[i], l.list_item_h);
  }
  put(panel_heading_.hwnd, l.panel_heading);
  for (std::size_t ch = 0; ch < 4; ++ch) {
    put(channel_buttons_[ch].hwnd, l.channel_buttons[ch]);
    put(channel_labels_[ch].hwnd, l.channel_labels[ch]);
  }
  put(footer_.hwnd, l.footer);
  put(learn_btn_.hwnd, l.learn);
  put(forget_btn_.hwnd, l.forget);
  put(learn_note_.hwnd, l.learn_note);
  put(message_.hwnd, l.message);
  put(settings_btn_.hwnd, l.options_button);
  put(quit_btn_.hwnd, l.quit);
  put(minimise_btn_.hwnd, l.minimise);
  put(save_btn_.hwnd, l.save);
  // After the first pass the window only grows: with a client height of 600, a layout of 640
  // enlarges it and one of 560 leaves it alone. A minimised window has no useful client size, so
  // it is not resized.
  if (first) {
    size_window(main_, l.width, l.height);
  } else if (l.height > client.bottom && !IsIconic(main_.hwnd())) {
    // A line that appeared later (the rights warning, a longer note) makes the window taller.
    size_window(main_, l.width, l.height);
  }
}

void SettingsUi::layout_options(bool first) {
  const std::vector<FieldText> fields = field_texts();
  std::vector<std::string_view> pages;
  // Tab 0 is left out, so page names and their boxes are numbered one lower than the tabs: tab 1
  // uses l.tabs[0].
  for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) pages.push_back(SETTINGS_TABS[t].name);
  const OptionsWindowLayout l = layout_options_window({options_.dpi, fields, pages}, measurer(options_));
  for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) put(tabs_[t].hwnd, l.tabs[t - 1]);
  page_box_ = l.page;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Fields on hidden pages are placed too, so select_page only has to show and hide them.
    if (fields[i].page != 0) place_field(i, l.fields[i], l.list_item_h);
  }
  if (first) size_window(options_, l.width, l.height);
}

// Sizes a window to hold a client area of w × h and makes that its minimum, the height capped at the
// screen height minus 80 pixels.
void SettingsUi::size_window(SettingsPane& p, int w, int h) {
  RECT r{0, 0, w, h};
  // Turns the client size into the outer size, using the window's own styles; FALSE says there is
  // no menu bar.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(p.hwnd(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(p.hwnd(), GWL_EXSTYLE)));
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  const int ww = r.right - r.left;
  const int wh = std::min<int>(r.bottom - r.top, screen_h - 80);
  // A zero width marks a minimum that is not set yet. After that only the height can rise: a
  // minimum of 500 × 700 followed by a call for 520 × 760 becomes 500 × 760.
  if (p.min_size.cx == 0) p.min_size = {ww, wh};
  p.min_size.cy = std::max<LONG>(p.min_size.cy, wh);
  SetWindowPos(p.hwnd(), nullptr, 0, 0, ww, wh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres the main window in the work area and puts Options beside it. It reads the windows' real
// sizes, so both must have been laid out before.
void SettingsUi::place_initially() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT a{}, b{};
  GetWindowRect(main_.hwnd(), &a);
  GetWindowRect(options_.hwnd(), &b);
  const int aw = a.right - a.left, ah = a.bottom - a.top, bw = b.right - b.left;
  const int x = work.left + (work.right - work.left - aw) / 2;
  // A window taller than the work area starts at its top edge, so that the title bar stays within
  // reach.
  const int y = work.top + std::max<int>(0, (work.bottom - work.top - ah) / 2);
  SetWindowPos(main_.hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Right of the main window with a 12 pixel gap if it fits, else left of it, but not beyond the
  // left edge. In a work area 1920 wide, with x 660 and a main window of 600, an Options width of
  // 500 goes to 1272; a width of 700 would end at 1972, so it goes left, where -52 is raised to 0.
  const int ox = x + aw + 12 + bw <= work.right ? x + aw + 12 : std::max<int>(work.left, x - bw - 12);
  SetWindowPos(options_.hwnd(), nullptr, ox, work.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- showing results --------------------------------------------------------------------------------

void SettingsUi::set_text(HWND h, const ColouredText& t) {
  if (!h) return;
  const std::wstring w = widen(t.text);
  // Unchanged text is not set again, which spares the control needless messages when a timer
  // repeats the same result.
  if (window_text(h) != w) SetWindowTextW(h, w.c_str());
  if (static_cast<std::uint32_t>(GetWindowLongPtrW(h, GWLP_USERDATA)) != t.colour) {
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(t.colour));
  }
  // A new colour in the user data draws nothing by itself, so the control is asked to repaint.
  InvalidateRect(h, nullptr, TRUE);
}

// Pages count from 0 within the Options window, so page 0 is tab 1. Highlights that tab's button
// and shows its fields while hiding those of the other Options tabs.
void SettingsUi::select_page(std::size_t page) {
  page_ = page;
  for (std::size_t t = 1; t < SETTINGS_TABS.size(); ++t) {
    const bool on = t == page + 1;
    SetWindowLongPtrW(tabs_[t].hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(on ? UI_PLASMA : UI_DIM));
    InvalidateRect(tabs_[t].hwnd, nullptr, TRUE);
    // Each tab's fields are a slice of SETTINGS_FIELDS, so the distance between the two data
    // pointers is the index of the tab's first field. A tab with its own copy of the fields would
    // break this.
    const std::size_t from =
        static_cast<std::size_t>(SETTINGS_TABS[t].fields.data() - SETTINGS_FIELDS.data());
    for (std::size_t i = from; i < from + SETTINGS_TABS[t].fields.size(); ++i) {
      for (HWND h : {fields_[i].label.hwnd, fields_[i].widget.hwnd, fields_[i].help.hwnd}) {
        ShowWindow(h, on ? SW_SHOWNA : SW_HIDE);
      }
    }
  }
  if (options_.hwnd()) InvalidateRect(options_.hwnd(), nullptr, TRUE);
}

// Reads the room record and updates the panel where it differs from the one shown. Does nothing if
// the panel was not created.
void SettingsUi::refresh_room() {
  if (!cb_.sync_info || !panel_heading_.hwnd) return;
  std::optional<Json> record;
  try {
    record = cb_.sync_info();
  } catch (...) {
    record.reset();  // a record that cannot be read shows as no room
  }
  RoomPanel panel = room_panel(record);
  // An unchanged panel ends here, so repeated calls cause no flicker.
  if (shown_panel_ && *shown_panel_ == panel) return;
  // Must be worked out before shown_panel_ is replaced below. Only a changed channel label calls
  // for a new layout; a different button caption or state does not.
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
  // The first call comes from build(), which lays the window out itself afterwards, so only later
  // changes do it here.
  if (had && reflow) layout(main_, false);
}

// Collects the texts of all fields, hidden pages included, passes them to save_settings, and shows
// the outcome in the help lines and the message.
void SettingsUi::save() {
  std::map<std::string, std::string> texts;
  for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) {
    texts[std::string(SETTINGS_FIELDS[i].key)] = narrow(window_text(fields_[i].widget.hwnd));
  }
  SaveOutcome out = save_settings(cfg_, texts, cb_.write, cb_.on_save);
  if (!exists()) return;  // on_save may have ended the program
  for (std::size_t i = 0; i < SETTINGS_FIELDS.size(); ++i) set_text(fields_[i].help.hwnd, out.help[i]);
  set_text(message_.hwnd, out.message);
  // out.page counts like SETTINGS_TABS and select_page one lower: 2 is passed as 1, which
  // highlights tab 2.
  if (out.page) select_page(*out.page - 1);
  if (out.saved && out.written) {
    // Setting a timer that is already running restarts it, so a second save gets the full time. On
    // any other outcome an earlier save's timer is stopped, so that it cannot fire while this
    // message is showing.
    SetTimer(main_.hwnd(), SAVED_TIMER, static_cast<UINT>(SAVED_MESSAGE_SECS * 1000), nullptr);
  } else {
    KillTimer(main_.hwnd(), SAVED_TIMER);
  }
  // Errors and restored help texts may wrap to a different number of lines in either window, so
  // both are laid out again.
  layout(main_, false);
  layout(options_, false);
}

void SettingsUi::join(int channel) {
  if (!cb_.sync_info) return;
  std::optional<Json> record;
  try {
    // The record is read afresh, since the panel on screen may be out of date by the time its
    // button is pressed. If it cannot be read, nothing is joined.
    record = cb_.sync_info();
  } catch (...) {
    return;
  }
  if (!can_join(record, channel)) return;
  if (cb_.on_join) cb_.on_join(channel);
  // Shows the result at once instead of waiting for the next timer tick.
  refresh_room();
}

// The forget button's state and the note beside the learned-data buttons; true when the note's text
// changed, so that the layout follows it.
bool SettingsUi::update_learned() {
  if (forget_btn_.hwnd && cb_.has_learned) {
    bool any = true;
    try {
      any = cb_.has_learned();
    } catch (...) {
      any = true;  // a question that cannot be answered leaves the button usable
    }
    // A disabled button cannot keep the keyboard: it moves on to the next control.
    if (!any && GetFocus() == forget_btn_.hwnd) SendMessageW(main_.hwnd(), WM_NEXTDLGCTL, 0, FALSE);
    // EnableWindow is called only on a real change. The focus has to move before this, while the
    // button can still give it up.
    if ((IsWindowEnabled(forget_btn_.hwnd) != FALSE) != any) EnableWindow(forget_btn_.hwnd, any);
  }
  if (!cb_.learned_note || !learn_note_.hwnd) return false;
  ColouredText note;
  try {
    note = cb_.learned_note();
  } catch (...) {
    note = {};  // a note that cannot be had shows as none
  }
  // set_text reports nothing back, so the text is compared before and after to find out whether it
  // changed.
  const std::wstring before = window_text(learn_note_.hwnd);
  set_text(learn_note_.hwnd, note);
  return window_text(learn_note_.hwnd) != before;
}

// The rights warning above the warning box; true when its text changed.
bool SettingsUi::update_rights() {
  if (!cb_.game_outranks || !rights_.hwnd) return false;
  bool outranked = false;
  try {
    outranked = cb_.game_outranks();
  } catch (...) {
    outranked = false;  // nothing known: nothing to warn about
  }
  // Same comparison as in update_learned: the caller learns whether the line's height may have
  // changed.
  const std::wstring before = window_text(rights_.hwnd);
  set_text(rights_.hwnd, rights_line(outranked));
  return window_text(rights_.hwnd) != before;
}

void SettingsUi::show_options() {
  // SW_SHOWNORMAL also restores the window if it was minimised.
  ShowWindow(options_.hwnd(), SW_SHOWNORMAL);
  SetWindowPos(options_.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(options_.hwnd());
}

void SettingsUi::destroy_windows() {
  // Destroying the settings window can end this object (on_close may drop the last reference to it), so
  // nothing is touched after it; each window lets go of its owner itself, on WM_NCDESTROY.
  if (HWND options = options_.hwnd()) DestroyWindow(options);
  if (HWND main = main_.hwnd()) DestroyWindow(main);
}

std::shared_ptr<SettingsWindow> open_settings_window(void* parent, Settings& cfg, const std::string& version,
                                                     SettingsCallbacks callbacks, bool quietly) {
  // Building is kept out of the constructor because shared_from_this works only once a shared_ptr
  // owns the object, and messages already arrive while the windows are being created.
  auto ui = std::make_shared<SettingsUi>(cfg, version, std::move(callbacks));
  // On failure the only reference is dropped here, and the destructor removes any window already
  // made without calling the callbacks.
  if (!ui->build(static_cast<HWND>(parent), quietly)) return nullptr;
  return ui;
}

}  // namespace quorvel
