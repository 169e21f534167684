#pragma once
// The settings window and its Options window on Windows, shared by their three files: plain top-level
// windows of our own classes holding native controls (STATIC labels, EDIT entries, drop-down-list
// COMBOBOXes, owner-drawn buttons and tab captions). settings_window_win32.cpp builds them, measures their
// texts and moves the controls to the boxes of settings_layout, and shows what settings_form and
// room_panel decide; settings_paint_win32.cpp paints them in the dark palette; settings_messages_win32.cpp
// routes their messages and keys. Windows builds only.
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/win32_handles.h"
#include "settings/room_panel.h"
#include "settings/settings_form.h"
#include "settings/settings_layout.h"
#include "settings/settings_window.h"

namespace quorvel {

// 0xRRGGBB as a COLORREF.
inline COLORREF colour_ref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// A window's text (a control's caption or contents).
std::wstring window_text(HWND h);

// The windows' four fonts at one DPI.
struct SettingsFonts {
  GdiObject<HFONT> heading, bold, normal, small;
  void make(int dpi);
  HFONT get(SettingsFont font) const;
};

// One control and its font. Its colour (0xRRGGBB) is kept in its user data, so tests can read back what
// it shows.
struct SettingsControl {
  HWND hwnd = nullptr;
  SettingsFont font = SettingsFont::normal;
};

// One of the two top-level windows with its own DPI and fonts.
struct SettingsPane {
  ScopedWindow window;
  int dpi = 96;
  SettingsFonts fonts;
  SIZE min_size{0, 0};
  HWND hwnd() const { return window.get(); }
  int scaled(int px) const { return scale_px(px, dpi); }
};

// Keys of these windows go through IsDialogMessageW first (Tab and Shift+Tab move the focus, Enter and
// Escape arrive as IDOK and IDCANCEL), through a thread message hook that lives while any is watched.
void watch_dialog_keys(HWND top);
void unwatch_dialog_keys(HWND top);

class SettingsUi final : public SettingsWindow, public std::enable_shared_from_this<SettingsUi> {
 public:
  SettingsUi(Settings& cfg, std::string version, SettingsCallbacks callbacks);
  ~SettingsUi() override;

  bool build(HWND parent, bool quietly);
  bool exists() const override;
  void raise() override;
  void close() override;

 private:
  static constexpr UINT_PTR ROOM_TIMER = 1;
  static constexpr UINT_PTR SAVED_TIMER = 2;
  // Once a second: the learned-data buttons' state and note, and the rights warning.
  static constexpr UINT_PTR LIVE_TIMER = 3;

  struct FieldControls {
    SettingsControl label, widget, help;
    Box frame;  // the entry's painted frame
  };

  // Building and showing (settings_window_win32.cpp).
  void focus_first();
  static bool register_class(HINSTANCE inst, const wchar_t* name);
  HWND child(HINSTANCE inst, SettingsPane& pane, const wchar_t* cls, DWORD style, int id,
             std::uint32_t colour = UI_TEXT);
  SettingsControl label(HINSTANCE inst, SettingsPane& pane, int id, std::string_view text,
                        std::uint32_t colour, SettingsFont font);
  SettingsControl button(HINSTANCE inst, SettingsPane& pane, int id, std::string_view text,
                         std::uint32_t colour, SettingsFont font = SettingsFont::normal);
  void create_controls(HINSTANCE inst);
  void fill_fields();
  void apply_fonts(SettingsPane& pane);
  MeasureSettingsText measurer(SettingsPane& pane);
  std::vector<FieldText> field_texts() const;
  void place_field(std::size_t i, const FieldBoxes& boxes, int list_item_h);
  void layout(SettingsPane& pane, bool first);
  void layout_main(bool first);
  void layout_options(bool first);
  void size_window(SettingsPane& p, int w, int h);
  void place_initially();
  static void set_text(HWND h, const ColouredText& t);
  void select_page(std::size_t page);
  void refresh_room();
  void save();
  void join(int channel);
  bool update_learned();
  bool update_rights();
  void show_options();
  void destroy_windows();

  // Painting (settings_paint_win32.cpp).
  void paint(SettingsPane& pane);
  LRESULT control_colours(UINT msg, HDC dc, HWND control);
  void draw_button(const DRAWITEMSTRUCT& d, const SettingsPane& pane);
  void draw_combo_item(const DRAWITEMSTRUCT& d, const SettingsPane& pane);
  void paint_combo(HWND combo);

  // Messages (settings_messages_win32.cpp).
  void command(SettingsPane& pane, int id, int code);
  void timer(HWND hwnd, UINT_PTR id);
  void dpi_changed(SettingsPane& pane, int dpi, const RECT& suggested);
  void gone(SettingsPane& pane);
  LRESULT handle(SettingsPane& pane, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK combo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data);

  Settings& cfg_;
  std::string version_;
  SettingsCallbacks cb_;
  SettingsPane main_, options_;
  GdiObject<HBRUSH> bg_, ink2_, ink3_;
  SettingsControl heading_, warn1_, warn2_, rights_, panel_heading_, footer_, learn_btn_, forget_btn_,
      learn_note_, message_;
  SettingsControl settings_btn_, quit_btn_, save_btn_, minimise_btn_;
  std::array<SettingsControl, 4> channel_buttons_{}, channel_labels_{};
  std::array<SettingsControl, 5> tabs_{};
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

}  // namespace quorvel
