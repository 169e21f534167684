#include "settings/room_panel.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Names = std::vector<std::string>;

TEST(RosterNames, EveryEntryForm) {
  const Json roster = Json::parse(R"([
    {"name": "Ana", "ch": 1},
    ["Bo", 2],
    "Cal",
    {"n": "Dee", "channel": 2},
    {"ch": 2}
  ])");
  EXPECT_EQ(roster_names(roster, 1), (Names{"Ana", "Cal"}));
  EXPECT_EQ(roster_names(roster, 2), (Names{"Bo", "Cal", "Dee", "Unnamed"}));
  EXPECT_EQ(roster_names(roster, 3), (Names{"Cal"}));
}

TEST(RosterNames, ChannelsAndNamesOfAnyShape) {
  struct Case {
    const char* entry;
    Names on1;
    Names on2;
  };
  static const Case cases[] = {
      {R"({"name": "A", "ch": 0})", {"A"}, {}},                // 0 counts as 1
      {R"({"name": "A", "ch": ""})", {"A"}, {}},               // so does empty
      {R"({"name": "A", "ch": "2"})", {}, {"A"}},              // a number in text
      {R"({"name": "A", "ch": 2.0})", {}, {"A"}},              // a whole number written with a point
      {R"({"name": "A", "ch": 2.5})", {}, {}},                 // not whole: on no channel
      {R"({"name": "A", "ch": "two"})", {}, {}},               // not a number
      {R"({"name": "A", "ch": true})", {}, {}},                //
      {R"({"name": "A", "ch": [2]})", {}, {}},                 //
      {R"({"name": "A", "ch": 1e300})", {}, {}},               // far out of range
      {R"({"name": "A", "ch": null})", {"A"}, {"A"}},          // no channel: every channel
      {R"({"name": "A"})", {"A"}, {"A"}},                      //
      {R"({"name": "A", "ch": 2, "channel": 1})", {}, {"A"}},  // "ch" wins
      {R"({"name": "", "n": "B", "ch": 1})", {"B"}, {}},       // first non-empty of "name" and "n"
      {R"({"name": 7, "ch": 1})", {"7"}, {}},                  // a name is taken as text
      {R"({"name": null, "ch": 1})", {"Unnamed"}, {}},         //
      {R"(["Bo", 2, "extra"])", {}, {"Bo"}},                   // at least two elements
      {R"(["Bo"])", {R"(["Bo"])"}, {R"(["Bo"])"}},             // fewer: its text is the name
      {R"([])", {"[]"}, {"[]"}},                               //
      {R"(42)", {"42"}, {"42"}},                               //
      {R"("")", {"Unnamed"}, {"Unnamed"}},                     //
      {R"(null)", {"Unnamed"}, {"Unnamed"}},                   //
  };
  for (const Case& c : cases) {
    Json roster = Json::array({Json::parse(c.entry)});
    EXPECT_EQ(roster_names(roster, 1), c.on1) << c.entry;
    EXPECT_EQ(roster_names(roster, 2), c.on2) << c.entry;
  }
  for (const char* not_a_list : {"null", "{}", "\"Ana\"", "3"}) {
    EXPECT_TRUE(roster_names(Json::parse(not_a_list), 1).empty()) << not_a_list;
  }
}

Json record(int own, Json roster, bool ok = true) {
  return {{"room", "SQUAD"}, {"channel", own}, {"peers", 6}, {"roster", std::move(roster)}, {"ok", ok}};
}

TEST(RoomPanel, HeadingRowsAndFull) {
  Json roster = Json::array();
  for (const char* n : {"A", "B", "C", "D"}) roster.push_back({{"name", n}, {"ch", 2}});
  for (const char* n : {"E", "F", "G", "H", "I"}) roster.push_back({{"name", n}, {"ch", 1}});
  RoomPanel p = room_panel(record(1, roster));
  EXPECT_EQ(p.heading, (ColouredText{"Room SQUAD   connected   6 here", UI_TEXT}));
  // The own channel never counts as full, even with five names.
  EXPECT_EQ(p.rows[0], (ChannelRow{1, {"Channel 1  *", UI_ICE}, true, {"[5/4] E, F, G, H, I", UI_TEXT}}));
  EXPECT_EQ(p.rows[1], (ChannelRow{2, {"Channel 2", UI_DIM}, false, {"[4/4] FULL   A, B, C, D", UI_AMBER}}));
  EXPECT_EQ(p.rows[2], (ChannelRow{3, {"Channel 3", UI_TEXT}, true, {"[0/4] -", UI_DIM}}));
  EXPECT_EQ(p.rows[3].channel, 4);
  EXPECT_FALSE(can_join(record(1, roster), 2));
  EXPECT_TRUE(can_join(record(1, roster), 1));
  EXPECT_TRUE(can_join(record(1, roster), 3));
  EXPECT_FALSE(can_join(record(1, roster), 5));
  // The roster changed within the second: the press re-checks and joins.
  roster.erase(0);
  EXPECT_TRUE(can_join(record(1, roster), 2));
}

TEST(RoomPanel, NoRoomAndMissingMembers) {
  const RoomPanel none = room_panel(std::nullopt);
  EXPECT_EQ(none.heading, (ColouredText{"Room -   no room - solo   0 here", UI_AMBER}));
  for (const ChannelRow& row : none.rows) EXPECT_EQ(row.label, (ColouredText{"[0/4] -", UI_DIM}));
  EXPECT_EQ(none.rows[0].button.text, "Channel 1  *");  // the own channel is 1 when missing
  EXPECT_EQ(room_panel(Json::object()), none);
  EXPECT_EQ(room_panel(Json::parse(R"({"room": "", "channel": 0, "ok": "yes", "peers": "x"})")), none);
  EXPECT_EQ(room_panel(Json::parse("[1, 2]")), none);
  const RoomPanel stale = room_panel(record(3, Json::array(), false));
  EXPECT_EQ(stale.heading, (ColouredText{"Room SQUAD   no room - solo   6 here", UI_AMBER}));
  EXPECT_EQ(stale.rows[2].button, (ColouredText{"Channel 3  *", UI_ICE}));
}

TEST(RoomPanel, ThousandsOfEntriesStayOneShortLabel) {
  Json roster = Json::array({{{"name", "bad\nname\x01"}, {"ch", 3}}});
  for (int i = 0; i < 5000; ++i) {
    roster.push_back({{"name", "player" + std::to_string(i) + std::string(200, 'x')}, {"ch", 1 + i % 4}});
  }
  roster.push_back("everywhere");
  roster.push_back({{"name", "frac"}, {"ch", 1.5}});
  RoomPanel p = room_panel(record(2, roster));
  EXPECT_TRUE(p.rows[0].label.text.starts_with("[1251/4] FULL   player0xxx")) << p.rows[0].label.text;
  EXPECT_TRUE(p.rows[0].label.text.ends_with(" \u2026 +1235")) << p.rows[0].label.text;
  EXPECT_LT(p.rows[0].label.text.size(), 700u);
  EXPECT_TRUE(p.rows[1].enabled);  // the own channel
  EXPECT_FALSE(p.rows[2].enabled);
  EXPECT_TRUE(p.rows[2].label.text.starts_with("[1252/4] FULL   bad name , player2")) << p.rows[2].label.text;
  EXPECT_EQ(roster_names(roster, 3).size(), 1252u);
}

}  // namespace
}  // namespace quorvel
