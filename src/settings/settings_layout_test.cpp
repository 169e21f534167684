/*
 * Checks the layout arithmetic against fixed rectangles, using a made-up monospaced font in place
 * of real text measuring so that the numbers do not depend on installed fonts. The layout tests
 * build their texts from the real settings table, run a layout function with mono_at's measurer,
 * and flatten the result into a map from name to box. expect_boxes then compares that map with the
 * wanted one. Since the captions, help texts and field order come from the program's own tables,
 * changing one of those can move the expected boxes as well as changing the layout code can.
 */
#include "settings/settings_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "settings/room_panel.h"
#include "settings/settings_form.h"

namespace quorvel {

// GoogleTest finds PrintTo through the argument's namespace, so it would be missed inside the
// unnamed namespace below. It makes a failed comparison show both boxes as {x, y, w, h}.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

namespace {

// A monospaced font whose cells grow with the DPI; wrapped text breaks at blanks.
TextSize mono(int dpi, SettingsFont font, std::string_view text, int wrap_px) {
  struct Cell {
    int w, h;
  };
  static const std::map<SettingsFont, Cell> cells = {{SettingsFont::heading, {10, 19}},
                                                     {SettingsFont::bold, {8, 15}},
                                                     {SettingsFont::normal, {7, 14}},
                                                     {SettingsFont::small, {6, 12}}};
  // Cells are cut to whole pixels, so widths do not grow exactly with the DPI: a normal cell is 7
  // px at 96 dpi but 10, not 10.5, at 144. Some expected boxes at 144 dpi are therefore not 1.5
  // times those at 96.
  const int cw = cells.at(font).w * dpi / 96;
  const int lh = cells.at(font).h * dpi / 96;
  if (text.empty()) text = " ";  // an empty label still takes a line, as Windows measures it
  // The wrap width becomes a number of characters, at least one so that a narrow wrap still makes
  // progress. A 340 px help line in 6 px cells holds 56. Without wrapping, the limit is simply
  // larger than the texts used here.
  const int per_line = wrap_px > 0 ? std::max(wrap_px / cw, 1) : 1 << 20;
  int lines = 1, used = 0, widest = 0;
  std::size_t at = 0;
  // Greedy wrapping, word by word. The <= lets a text that ends in a blank yield one last empty
  // word; find then returns npos and the loop ends.
  while (at <= text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    // Length is counted in bytes, not characters. The ellipsis in OPTIONS_BUTTON takes three bytes
    // in UTF-8, so that caption measures 11 × 7 = 77 px, and with 12 px on each side the button is
    // 101 wide.
    const int word = static_cast<int>(end - at);
    // The 1 is the blank before the word. A word longer than the line is not split: it gets a line
    // to itself, and the width returned below is capped at per_line.
    if (used > 0 && used + 1 + word > per_line) {
      ++lines;
      used = word;
    } else {
      used += (used > 0 ? 1 : 0) + word;
    }
    widest = std::max(widest, used);
    at = end + 1;
  }
  return {std::min(widest, per_line) * cw, lines * lh};
}

MeasureSettingsText mono_at(int dpi) {
  // dpi is captured by value, so the measurer stays valid after this function returns.
  return
      [dpi](SettingsFont font, std::string_view text, int wrap_px) { return mono(dpi, font, text, wrap_px); };
}

using Boxes = std::map<std::string, Box>;

void expect_boxes(const Boxes& got, const Boxes& want, const std::string& which) {
  // Only the wanted names are looked up, so a box present in got but not in want goes unnoticed.
  // The ASSERT must come before at(), which throws on a missing name; it leaves this function, not
  // the calling test.
  for (const auto& [name, box] : want) {
    ASSERT_TRUE(got.count(name)) << which << ": " << name;
    EXPECT_EQ(got.at(name), box) << which << ": " << name;
  }
}

// The boxes a case pins: every control but the field rows, of which the first, the channel's and the last
// of each window stand for the rest (the window's height follows every row).
Boxes main_boxes(const SettingsWindowLayout& l) {
  // The window's size travels as a box at the origin, so that it is compared and printed like the
  // others.
  Boxes b = {{"heading", l.heading},
             {"rights", l.rights},
             {"warning", l.warning},
             {"warning_first", l.warning_first},
             {"warning_second", l.warning_second},
             {"panel_heading", l.panel_heading},
             {"channel_button_1", l.channel_buttons[0]},
             {"channel_label_4", l.channel_labels[3]},
             {"footer", l.footer},
             {"learn", l.learn},
             {"forget", l.forget},
             {"learn_note", l.learn_note},
             {"message", l.message},
             {"options_button", l.options_button},
             {"quit", l.quit},
             {"minimise", l.minimise},
             {"save", l.save},
             {"size", {0, 0, l.width, l.height}}};
  // These are indices into the whole table, not into one page. The names built from them must
  // match the keys in the wanted maps.
  for (std::size_t i : {0, 2}) {
    const FieldBoxes& f = l.fields[i];
    const std::string n = "field" + std::to_string(i);
    b[n + ".label"] = f.label;
    b[n + ".widget"] = f.widget;
    b[n + ".frame"] = f.frame;
    b[n + ".help"] = f.help;
  }
  return b;
}

Boxes options_boxes(const OptionsWindowLayout& l) {
  Boxes b = {{"page", l.page}, {"size", {0, 0, l.width, l.height}}};
  for (std::size_t t = 0; t < l.tabs.size(); ++t) b["tab" + std::to_string(t + 1)] = l.tabs[t];
  // Field 3 is the first row under the Overlay tab and field 28 belongs to Advanced. Each page
  // starts from the same top, so field 28 can sit higher than field 7 although it comes later in
  // the table.
  for (std::size_t i : {3, 7, 28}) {
    const FieldBoxes& f = l.fields[i];
    const std::string n = "field" + std::to_string(i);
    b[n + ".label"] = f.label;
    b[n + ".widget"] = f.widget;
    b[n + ".frame"] = f.frame;
    b[n + ".help"] = f.help;
  }
  return b;
}

// The order matters: the first caption belongs to page 1, since page 0 is the settings window and
// has no tab.
const std::vector<std::string_view> OPTIONS_PAGES = {"Overlay", "Detection", "Controls", "Advanced"};

TEST(SettingsLayout, ScalesAsWindowsMulDivRounds) {
  struct Case {
    int a, b, c, want;
  };
  // 14 × 144 / 96 is exact, 9 × 120 / 96 = 11.25 rounds down, and 5 × 144 / 96 = 7.5 is a tie. The
  // tie is repeated with the minus sign on a, on b, on c and on both a and b, to show that it
  // moves away from zero each time. The last case is the zero divisor.
  static const Case cases[] = {{14, 144, 96, 21}, {9, 120, 96, 11},  {5, 144, 96, 8},   {-5, 144, 96, -8},
                               {5, -144, 96, -8}, {5, 144, -96, -8}, {-5, -144, 96, 8}, {1, 1, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(mul_div(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
  EXPECT_EQ(scale_px(340, 144), 510);
}

TEST(SettingsLayout, FieldsFollowTheTableTabByTab) {
  const std::vector<FieldText> fields = settings_field_texts();
  ASSERT_EQ(fields.size(), SETTINGS_FIELDS.size());
  // The layout tests pick fields by number, so they rely on the tabs, taken in turn, giving the
  // same order as SETTINGS_FIELDS.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].label, SETTINGS_FIELDS[i].label) << i;
    EXPECT_EQ(fields[i].help, SETTINGS_FIELDS[i].help) << i;
  }
  EXPECT_EQ(fields[2].page, 0u);  // channel: a narrow drop-down on the Room page
  EXPECT_TRUE(fields[2].drop_down && fields[2].narrow);
  EXPECT_EQ(fields[3].page, 1u);  // anchor: a drop-down of the Overlay page
  EXPECT_TRUE(fields[3].drop_down && !fields[3].narrow);
  EXPECT_EQ(fields[28].page, 4u);  // dashboard_url: an entry of the Advanced page
  EXPECT_FALSE(fields[28].drop_down);
}

// Boxes as the settings window placed them before its layout left the Win32 file, for the same texts.
TEST(SettingsLayout, SettingsWindowKeepsItsBoxes) {
  // want is matched by name through main_boxes, so each case can list just the boxes it cares
  // about.
  struct Case {
    const char* name;
    int dpi;
    bool everything;  // rights warning, room panel, learned-data buttons, quit; else none of them
    int width;        // the client width today (0: first layout)
    Boxes want;
  };
  // At 96 dpi the widest label plus its gap is 222 and an entry 26 × 7 + 8 = 190, which gives 412
  // of content and a 440 px window. At 144 dpi the label column and entry come to 318 + 272 = 590,
  // and the room panel's 165 + 12 + 420 = 597 wins instead. The bare case at 144 dpi is still 639
  // wide, because the panel's width counts without the panel. Widening to 700 moves only Minimise
  // and Save: Minimise starts at 700 - 14 - 80 = 606. Boxes of parts that are not shown stay all
  // zero.
  static const Case cases[] = {
      {"everything at 96 dpi",
       96,
       true,
       0,
       {{"heading", {14, 14, 210, 19}},
        {"rights", {14, 41, 360, 30}},
        {"warning", {14, 79, 412, 45}},
        {"warning_first", {22, 87, 280, 15}},
        {"warning_second", {22, 104, 534, 12}},
        {"panel_heading", {14, 322, 412, 14}},
        {"channel_button_1", {14, 342, 110, 22}},
        {"channel_label_4", {132, 424, 280, 14}},
        {"footer", {14, 448, 366, 12}},
        {"learn", {14, 468, 157, 22}},
        {"forget", {14, 496, 157, 22}},
        {"learn_note", {179, 470, 220, 12}},
        {"message", {14, 528, 360, 14}},
        {"options_button", {14, 552, 101, 27}},
        {"quit", {123, 552, 108, 27}},
        {"minimise", {346, 552, 80, 27}},
        {"save", {282, 552, 56, 27}},
        {"size", {0, 0, 440, 593}},
        {"field0.label", {14, 141, 222, 14}},
        {"field0.widget", {241, 141, 180, 14}},
        {"field0.frame", {236, 136, 190, 24}},
        {"field0.help", {14, 162, 340, 24}},
        {"field2.label", {14, 257, 222, 14}},
        {"field2.widget", {236, 252, 106, 108}},
        {"field2.frame", {236, 252, 106, 24}},
        {"field2.help", {14, 278, 340, 24}}}},
      {"everything at 144 dpi",
       144,
       true,
       0,
       {{"heading", {21, 21, 315, 28}},
        {"rights", {21, 61, 540, 44}},
        {"warning", {21, 117, 597, 67}},
        {"warning_first", {33, 129, 420, 22}},
        {"warning_second", {33, 154, 801, 18}},
        {"panel_heading", {21, 478, 597, 21}},
        {"channel_button_1", {21, 508, 165, 33}},
        {"channel_label_4", {198, 631, 420, 21}},
        {"footer", {21, 667, 549, 18}},
        {"learn", {21, 697, 226, 33}},
        {"forget", {21, 739, 226, 33}},
        {"learn_note", {259, 700, 330, 18}},
        {"message", {21, 787, 540, 21}},
        {"options_button", {21, 823, 146, 40}},
        {"quit", {179, 823, 156, 40}},
        {"minimise", {502, 823, 116, 40}},
        {"save", {406, 823, 84, 40}},
        {"size", {0, 0, 639, 884}},
        {"field0.label", {21, 209, 318, 21}},
        {"field0.widget", {346, 209, 258, 21}},
        {"field0.frame", {339, 202, 272, 35}},
        {"field0.help", {21, 240, 510, 36}},
        {"field2.label", {21, 381, 318, 21}},
        {"field2.widget", {339, 374, 152, 161}},
        {"field2.frame", {339, 374, 152, 35}},
        {"field2.help", {21, 412, 510, 36}}}},
      {"bare at 96 dpi, widened",
       96,
       false,
       700,
       {{"heading", {14, 14, 210, 19}},
        {"rights", {0, 0, 0, 0}},
        {"warning", {14, 41, 412, 45}},
        {"warning_first", {22, 49, 280, 15}},
        {"warning_second", {22, 66, 534, 12}},
        {"panel_heading", {0, 0, 0, 0}},
        {"channel_button_1", {0, 0, 0, 0}},
        {"channel_label_4", {0, 0, 0, 0}},
        {"footer", {0, 0, 0, 0}},
        {"learn", {0, 0, 0, 0}},
        {"forget", {0, 0, 0, 0}},
        {"learn_note", {0, 0, 0, 0}},
        {"message", {14, 284, 360, 14}},
        {"options_button", {14, 308, 101, 27}},
        {"quit", {0, 0, 0, 0}},
        {"minimise", {606, 308, 80, 27}},
        {"save", {542, 308, 56, 27}},
        {"size", {0, 0, 700, 349}},
        {"field0.label", {14, 103, 222, 14}},
        {"field0.widget", {241, 103, 180, 14}},
        {"field0.frame", {236, 98, 190, 24}},
        {"field0.help", {14, 124, 340, 24}},
        {"field2.label", {14, 219, 222, 14}},
        {"field2.widget", {236, 214, 106, 108}},
        {"field2.frame", {236, 214, 106, 24}},
        {"field2.help", {14, 240, 340, 24}}}},
      {"bare at 144 dpi",
       144,
       false,
       0,
       {{"heading", {21, 21, 315, 28}},
        {"rights", {0, 0, 0, 0}},
        {"warning", {21, 61, 597, 67}},
        {"warning_first", {33, 73, 420, 22}},
        {"warning_second", {33, 98, 801, 18}},
        {"panel_heading", {0, 0, 0, 0}},
        {"channel_button_1", {0, 0, 0, 0}},
        {"channel_label_4", {0, 0, 0, 0}},
        {"footer", {0, 0, 0, 0}},
        {"learn", {0, 0, 0, 0}},
        {"forget", {0, 0, 0, 0}},
        {"learn_note", {0, 0, 0, 0}},
        {"message", {21, 422, 540, 21}},
        {"options_button", {21, 458, 146, 40}},
        {"quit", {0, 0, 0, 0}},
        {"minimise", {502, 458, 116, 40}},
        {"save", {406, 458, 84, 40}},
        {"size", {0, 0, 639, 519}},
        {"field0.label", {21, 153, 318, 21}},
        {"field0.widget", {346, 153, 258, 21}},
        {"field0.frame", {339, 146, 272, 35}},
        {"field0.help", {21, 184, 510, 36}},
        {"field2.label", {21, 325, 318, 21}},
        {"field2.widget", {339, 318, 152, 161}},
        {"field2.frame", {339, 318, 152, 35}},
        {"field2.help", {21, 356, 510, 36}}}},
  };
  for (const Case& c : cases) {
    // t.fields is a span over this vector, so the vector must live until the layout call is done.
    std::vector<FieldText> fields = settings_field_texts();
    SettingsWindowTexts t;
    t.dpi = c.dpi;
    t.fields = fields;
    // Called without a page, this measures the labels of all pages, as the Options window does for
    // its own column. With equal DPIs the conversion in the layout changes nothing.
    t.options_label_column = label_column(fields, mono_at(c.dpi), c.dpi);
    t.options_dpi = c.dpi;
    t.width = c.width;
    if (c.everything) {
      t.rights = std::string(GAME_OUTRANKS_WARNING);
      const RoomPanel panel = room_panel(std::nullopt);
      // The labels start empty and are filled in by the loop, one for each of the four channels.
      t.panel = RoomPanelTexts{panel.heading.text, {}};
      for (std::size_t ch = 0; ch < 4; ++ch) t.panel->labels[ch] = panel.rows[ch].label.text;
      t.learn = t.forget = t.quit = true;
      t.learn_note = "Learned data forgotten.";
      // The bare cases leave the message empty, yet its box is still one line high, because the
      // font above gives an empty text a line.
      t.message = "Check the Controls and Advanced tabs.";
    }
    expect_boxes(main_boxes(layout_settings_window(t, mono_at(c.dpi))), c.want, c.name);
  }
}

TEST(SettingsLayout, OptionsWindowKeepsItsBoxes) {
  struct Case {
    int dpi;
    Boxes want;
  };
  // The first tab is 7 × 7 + 2 × 16 = 81 wide and the next starts where it ends, at 14 + 81 = 95.
  // Rows start at 14 + 28 + 12 = 54, and the tallest page ends at 42 + 638 = 680, which with the
  // margin makes 694. At 144 dpi the content is 590, narrower than the settings window's 597, as
  // no room panel counts here.
  static const Case cases[] = {
      {96,
       {{"page", {14, 42, 412, 638}},
        {"size", {0, 0, 440, 694}},
        {"tab1", {14, 14, 81, 28}},
        {"tab2", {95, 14, 95, 28}},
        {"tab3", {190, 14, 88, 28}},
        {"tab4", {278, 14, 88, 28}},
        {"field3.label", {14, 59, 222, 14}},
        {"field3.widget", {236, 54, 190, 108}},
        {"field3.frame", {236, 54, 190, 24}},
        {"field3.help", {14, 80, 340, 24}},
        {"field7.label", {14, 267, 222, 14}},
        {"field7.widget", {241, 267, 180, 14}},
        {"field7.frame", {236, 262, 190, 24}},
        {"field7.help", {14, 288, 340, 12}},
        {"field28.label", {14, 255, 222, 14}},
        {"field28.widget", {241, 255, 180, 14}},
        {"field28.frame", {236, 250, 190, 24}},
        {"field28.help", {14, 276, 340, 12}}}},
      {144,
       {{"page", {21, 64, 590, 946}},
        {"size", {0, 0, 632, 1031}},
        {"tab1", {21, 21, 118, 43}},
        {"tab2", {139, 21, 138, 43}},
        {"tab3", {277, 21, 128, 43}},
        {"tab4", {405, 21, 128, 43}},
        {"field3.label", {21, 89, 318, 21}},
        {"field3.widget", {339, 82, 272, 161}},
        {"field3.frame", {339, 82, 272, 35}},
        {"field3.help", {21, 120, 510, 36}},
        {"field7.label", {21, 397, 318, 21}},
        {"field7.widget", {346, 397, 258, 21}},
        {"field7.frame", {339, 390, 272, 35}},
        {"field7.help", {21, 428, 510, 18}},
        {"field28.label", {21, 379, 318, 21}},
        {"field28.widget", {346, 379, 258, 21}},
        {"field28.frame", {339, 372, 272, 35}},
        {"field28.help", {21, 410, 510, 18}}}},
  };
  for (const Case& c : cases) {
    std::vector<FieldText> fields = settings_field_texts();
    // An error in place of one help text, as after a failed Save.
    fields[28].help = "not an address: it must start with http:// or https://";
    // The new help text has 54 characters and a line holds 56, so field 28's help box is one line
    // high at both DPIs. The text has to be replaced before the layout call, which measures it.
    const OptionsWindowTexts t{c.dpi, fields, OPTIONS_PAGES};
    expect_boxes(options_boxes(layout_options_window(t, mono_at(c.dpi))), c.want,
                 "options at " + std::to_string(c.dpi) + " dpi");
  }
}

// The two windows' label columns line up: the settings window takes the Options window's when wider,
// converted to its own DPI.
TEST(SettingsLayout, LabelColumnsLineUpAcrossWindows) {
  const std::vector<FieldText> fields = settings_field_texts();
  SettingsWindowTexts t;
  t.dpi = 96;
  t.fields = fields;
  t.options_dpi = 192;
  // 600 px at 192 dpi become 600 × 96 / 192 = 300, wider than this window's own label column, so
  // the converted value must win.
  t.options_label_column = 600;
  const SettingsWindowLayout l = layout_settings_window(t, mono_at(96));
  EXPECT_EQ(l.fields[0].label.w, 300);
  // The frame starts where the label column ends, so this also catches a column that widens the
  // label without moving the widget.
  EXPECT_EQ(l.fields[0].frame.x, scale_px(SETTINGS_MARGIN, 96) + 300);
}

}  // namespace
}  // namespace quorvel
