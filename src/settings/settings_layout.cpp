/*
 * Turns measured text sizes into rectangles for two windows without touching a window system. Each
 * layout function builds a Rows for its DPI, settles a label column and a content width, then
 * works downwards with a running y that the blocks push on by their height and gap. Both place
 * field rows through Rows::field, so a row has the same shape in either window. Nothing is kept
 * between calls, and the field boxes in a result stay parallel to the input fields.
 */
#include "settings/settings_layout.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "settings/room_panel.h"
#include "settings/settings_form.h"

namespace quorvel {

int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  // Moving the sign of c into a leaves a positive divisor, so the rounding below need only compare
  // the signs of a and b.
  if (c < 0) {
    a = -a;
    c = -c;
  }
  // Two ints can multiply past 32 bits, hence the 64-bit product. Division truncates toward zero,
  // so half the divisor is first added away from zero: 5 × 144 / 96 gives (720 + 48) / 96 = 8, and
  // -5 gives (-720 - 48) / 96 = -8.
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = c / 2;
  return static_cast<int>(((a < 0) == (b < 0) ? product + half : product - half) / c);
}

int scale_px(int px, int dpi) {
  return mul_div(px, dpi, 96);
}

namespace {

// The measures every row of a window shares, at its DPI.
struct Rows {
  int dpi;
  // Held by reference, so the caller's measuring function must outlive the Rows.
  const MeasureSettingsText& measure;
  int line;        // a line of the normal font
  int char_width;  // a digit of the normal font

  Rows(int window_dpi, const MeasureSettingsText& m)
      : dpi(window_dpi),
        measure(m),
        line(m(SettingsFont::normal, "Ag", 0).h),
        char_width(m(SettingsFont::normal, "0000000000", 0).w / 10) {}

  int scaled(int px) const { return scale_px(px, dpi); }
  // wrap is in 96-dpi pixels and is scaled here, so callers must not scale it first; 0 measures a
  // single line.
  TextSize text(SettingsFont font, std::string_view s, int wrap = 0) const {
    return measure(font, s, wrap > 0 ? scaled(wrap) : 0);
  }
  int entry_width(int chars) const { return chars * char_width + 2 * scaled(FIELD_PAD); }
  int button_width(SettingsFont font, std::string_view caption) const {
    return text(font, caption).w + 2 * scaled(12);
  }

  // One field row (label, widget) and its help line from y; returns the y below them.
  int field(const FieldText& f, FieldBoxes& out, int x, int y, int label_w) const {
    // A 14 px line at 96 dpi gives 14 + 2 × 4 + 2 = 24. The 2 is not scaled: it is one device
    // pixel beyond the padding above and below, matching an entry's inset.
    const int row_h = line + 2 * scaled(FIELD_PAD) + 2;
    const int widget_w = entry_width(f.narrow ? CHANNEL_CHARS : ENTRY_CHARS);
    out.label = {x, y + (row_h - line) / 2, label_w, line};
    const int wx = x + label_w;
    out.frame = {wx, y, widget_w, row_h};
    if (f.drop_down) {
      // The six extra lines overlap whatever follows, because y advances by row_h only.
      out.widget = {wx, y, widget_w, row_h + 6 * line};
    } else {
      const int inset = scaled(FIELD_PAD) + 1;
      out.widget = {wx + inset, y + (row_h - line) / 2, widget_w - 2 * inset, line};
    }
    y += row_h + scaled(2);
    const int help_h = text(SettingsFont::small, f.help, HELP_WRAP).h;
    out.help = {x, y, scaled(HELP_WRAP), help_h};
    return y + help_h + scaled(8);
  }
};

}  // namespace

std::vector<FieldText> settings_field_texts() {
  std::vector<FieldText> out;
  out.reserve(SETTINGS_FIELDS.size());
  // The tab's index becomes the page number, so the first tab's fields land on page 0, the
  // settings window.
  for (std::size_t page = 0; page < SETTINGS_TABS.size(); ++page) {
    for (const SettingsField& f : SETTINGS_TABS[page].fields) {
      out.push_back({f.label, std::string(f.help), is_drop_down(f.kind), f.kind == FieldKind::channel, page});
    }
  }
  return out;
}

int label_column(std::span<const FieldText> fields, const MeasureSettingsText& measure, int dpi,
                 std::optional<std::size_t> page) {
  // If no field matches, the column is just the gap.
  int w = 0;
  for (const FieldText& f : fields) {
    if (!page || f.page == *page) w = std::max(w, measure(SettingsFont::normal, f.label, 0).w);
  }
  return w + scale_px(12, dpi);
}

SettingsWindowLayout layout_settings_window(const SettingsWindowTexts& texts,
                                            const MeasureSettingsText& measure) {
  const Rows rows(texts.dpi, measure);
  auto scaled = [&](int px) { return rows.scaled(px); };
  SettingsWindowLayout out;
  out.fields.resize(texts.fields.size());
  out.list_item_h = rows.line + 4;
  const int m = scaled(SETTINGS_MARGIN);
  // The Options window's column is converted between DPIs before it competes: 600 px at 192 dpi
  // count as 300 at 96. The lower bound of 1 prevents a division by zero.
  const int label_w = std::max(label_column(texts.fields, measure, texts.dpi, 0),
                               texts.options_label_column * texts.dpi / std::max(texts.options_dpi, 1));
  const TextSize footer = rows.text(SettingsFont::small, ROOM_PANEL_FOOTER);
  // The room panel and its footer count here even when texts.panel is absent, so showing the panel
  // does not change the content width.
  const int content_w =
      std::max({label_w + rows.entry_width(ENTRY_CHARS), scaled(HELP_WRAP), scaled(MESSAGE_WRAP),
                scaled(CHANNEL_BUTTON_WIDTH + 8 + PANEL_WRAP), footer.w});
  // Today's width can widen the window but not push it below its content. The extra width moves
  // only the right-hand buttons.
  out.width = std::max(texts.width, content_w + 2 * m);
  int y = m;
  const TextSize heading = rows.text(SettingsFont::heading, SETTINGS_HEADING);
  out.heading = {m, y, heading.w, heading.h};
  y += heading.h + scaled(8);
  if (texts.rights) {
    // An empty warning gets a position but no size and no gap; an absent one leaves its box at the
    // default.
    const bool empty = texts.rights->empty();
    const int h = empty ? 0 : rows.text(SettingsFont::bold, *texts.rights, MESSAGE_WRAP).h;
    out.rights = {m, y, empty ? 0 : scaled(MESSAGE_WRAP), h};
    if (h > 0) y += h + scaled(8);
  }
  const TextSize w1 = rows.text(SettingsFont::bold, WARNING_FIRST);
  const TextSize w2 = rows.text(SettingsFont::small, WARNING_SECOND);
  const int pad = scaled(8);
  out.warning = {m, y, content_w, w1.h + w2.h + 2 * pad + scaled(2)};
  out.warning_first = {m + pad, y + pad, w1.w, w1.h};
  out.warning_second = {m + pad, y + pad + w1.h + scaled(2), w2.w, w2.h};
  y += out.warning.h + scaled(12);
  int room_fields = 0;
  for (std::size_t i = 0; i < texts.fields.size(); ++i) {
    if (texts.fields[i].page != 0) continue;
    y = rows.field(texts.fields[i], out.fields[i], m, y, label_w);
    ++room_fields;
  }
  // Three fields leave 150 - 138 = 12; from the fourth on the spacer is 0.
  y += scaled(std::max(0, 150 - 46 * room_fields));
  const int small_button_h = rows.line + scaled(8);
  if (texts.panel) {
    const int h = rows.text(SettingsFont::normal, texts.panel->heading).h;
    out.panel_heading = {m, y, content_w, h};
    y += h + scaled(6);
    const int bw = scaled(CHANNEL_BUTTON_WIDTH);
    for (std::size_t ch = 0; ch < 4; ++ch) {
      // A wrapped label can be taller than its button, so the step to the next channel follows the
      // taller of the two.
      const int label_h = rows.text(SettingsFont::normal, texts.panel->labels[ch], PANEL_WRAP).h;
      out.channel_buttons[ch] = {m, y, bw, small_button_h};
      out.channel_labels[ch] = {m + bw + scaled(8), y + scaled(4), scaled(PANEL_WRAP), label_h};
      y += std::max(small_button_h, label_h + scaled(4)) + scaled(4);
    }
    out.footer = {m, y + scaled(2), footer.w, footer.h};
    y += footer.h + scaled(10);
  }
  if (texts.learn || texts.forget) {
    // The learned-data buttons one above the other, equally wide, and their note to the right of both,
    // narrowed to what is left of the content width.
    int bw = 0;
    if (texts.learn) bw = std::max(bw, rows.button_width(SettingsFont::normal, LEARN_CLOCK_BUTTON));
    if (texts.forget) bw = std::max(bw, rows.button_width(SettingsFont::normal, FORGET_LEARNED_BUTTON));
    // by steps down the buttons while y stays at the block's top, from which the note is placed.
    int by = y;
    for (auto [shown, box] : {std::pair{texts.learn, &out.learn}, std::pair{texts.forget, &out.forget}}) {
      if (!shown) continue;
      *box = {m, by, bw, small_button_h};
      by += small_button_h + scaled(6);
    }
    const int note_x = bw + scaled(8);
    // The space left is converted back to 96-dpi pixels because wrap is scaled again below. With
    // 412 px of content and a 157 px button, 412 - 165 = 247 is cut to 220.
    const int wrap = std::clamp(mul_div(content_w - note_x, 96, texts.dpi), 80, LEARN_WRAP);
    const int note_h = rows.text(SettingsFont::small, texts.learn_note, wrap).h;
    out.learn_note = {m + note_x, y + scaled(2), scaled(wrap), note_h};
    // by is already one gap past the last button, so that gap comes off before comparing with the
    // note.
    y = std::max(by - scaled(6), y + note_h + scaled(2)) + scaled(10);
  }
  const int message_h = rows.text(SettingsFont::normal, texts.message, MESSAGE_WRAP).h;
  out.message = {m, y, scaled(MESSAGE_WRAP), message_h};
  y += message_h + scaled(10);
  // Save's caption is bold, so the bold line height sets the whole button row.
  const int bh = rows.text(SettingsFont::bold, "Ag").h + scaled(12);
  int x = m;
  for (auto [shown, box, caption] : {std::tuple{true, &out.options_button, OPTIONS_BUTTON},
                                     std::tuple{texts.quit, &out.quit, QUIT_BUTTON}}) {
    if (!shown) continue;
    const int bw = rows.button_width(SettingsFont::normal, caption);
    *box = {x, y, bw, bh};
    x += bw + scaled(8);
  }
  // Boxes are placed from the right edge inwards, so the first entry ends up rightmost.
  int right = out.width - m;
  for (auto [box, font, caption] : {std::tuple{&out.minimise, SettingsFont::normal, MINIMISE_BUTTON},
                                    std::tuple{&out.save, SettingsFont::bold, SAVE_BUTTON}}) {
    const int bw = rows.button_width(font, caption);
    right -= bw;
    *box = {right, y, bw, bh};
    right -= scaled(8);
  }
  out.height = y + bh + m;
  return out;
}

OptionsWindowLayout layout_options_window(const OptionsWindowTexts& texts,
                                          const MeasureSettingsText& measure) {
  const Rows rows(texts.dpi, measure);
  OptionsWindowLayout out;
  out.fields.resize(texts.fields.size());
  out.list_item_h = rows.line + 4;
  const int m = rows.scaled(SETTINGS_MARGIN);
  // With no page given, labels of every page count, so the column stays put when the tab changes.
  const int label_w = label_column(texts.fields, measure, texts.dpi);
  const int content_w = std::max(label_w + rows.entry_width(ENTRY_CHARS), rows.scaled(HELP_WRAP));
  // Tab captions: 16 px each side, 7 above and below, no borders.
  int x = m;
  const int th = rows.line + 2 * rows.scaled(7);
  for (std::string_view name : texts.pages) {
    const int tw = rows.text(SettingsFont::normal, name).w + 2 * rows.scaled(16);
    out.tabs.push_back({x, m, tw, th});
    x += tw;
  }
  const int top = m + th + rows.scaled(12);
  int tallest = 0;
  for (std::size_t page = 1; page <= texts.pages.size(); ++page) {
    int y = top;
    for (std::size_t i = 0; i < texts.fields.size(); ++i) {
      if (texts.fields[i].page == page) y = rows.field(texts.fields[i], out.fields[i], m, y, label_w);
    }
    tallest = std::max(tallest, y);
  }
  // The page box reaches down to the tallest page, so the window keeps one size whichever tab is
  // open.
  out.page = {m, m + th, content_w, tallest - (m + th)};
  out.width = content_w + 2 * m;
  out.height = tallest + m;
  return out;
}

}  // namespace quorvel
