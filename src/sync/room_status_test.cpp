#include "sync/room_status.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(RoomStatus, FaultAndHintFollowTheConnectionState) {
  static const struct {
    bool enabled, live;
    int channel, peers;
    const char* fault;  // "" for none
    const char* hint;
  } cases[] = {
      {false, false, 1, 0, "no room \u2014 solo", ""},
      {true, false, 1, 0, "room \u2026", ""},
      {true, true, 1, 0, "", "SQUAD\u00b71 \u00b7 1"},
      {true, true, 3, 5, "", "SQUAD\u00b73 \u00b7 5"},
  };
  for (const auto& c : cases) {
    SyncInfo info;
    info.room = "SQUAD";
    info.enabled = c.enabled;
    info.live = c.live;
    info.channel = c.channel;
    info.peers = c.peers;
    EXPECT_EQ(room_fault(info).value_or(""), c.fault) << c.enabled << c.live;
    EXPECT_EQ(room_hint(info).value_or(""), c.hint) << c.enabled << c.live;
  }
}

TEST(RoomStatus, UpdateTexts) {
  EXPECT_EQ(update_status("1.8.40", "1.8.39").value_or(""),
            "v1.8.40 available (you have v1.8.39) \u2014 right-click to download");
  EXPECT_EQ(update_menu_entry("1.8.40").value_or(""), "Download v1.8.40 \u2026");
  EXPECT_FALSE(update_status("", "1.8.39"));
  EXPECT_FALSE(update_menu_entry(""));
}

}  // namespace
}  // namespace quorvel
