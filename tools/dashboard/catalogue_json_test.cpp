/*
 * Builds the JSON from the default catalogue and compares it with MAPS() entry by entry, matching
 * by position so that a changed order fails too.
 */
#include "catalogue_json.h"

#include <gtest/gtest.h>

namespace quorvel::dashboard {
namespace {

TEST(CatalogueJson, CarriesEveryMapAndItemOfTheOverlaysCatalogueInOrder) {
  const Json j = catalogue_json();
  // The sizes must match before the loop indexes both sides: ASSERT ends the test here, where
  // EXPECT would carry on into elements that may not exist.
  ASSERT_EQ(j["maps"].size(), MAPS().size());
  for (std::size_t m = 0; m < MAPS().size(); ++m) {
    const MapEntry& entry = MAPS()[m];
    const Json& map = j["maps"][m];
    EXPECT_EQ(map["key"], entry.key);
    EXPECT_EQ(map["name"], entry.map.name);
    ASSERT_EQ(map["items"].size(), entry.map.items.size()) << entry.key;
    for (std::size_t i = 0; i < entry.map.items.size(); ++i) {
      const ItemDef& def = entry.map.items[i];
      const Json& item = map["items"][i];
      EXPECT_EQ(item["key"], def.key);
      EXPECT_EQ(item["interval"], def.interval);
      EXPECT_EQ(item["firstSpawn"], def.first_spawn);
      EXPECT_EQ(item["timing"], def.timing);
      EXPECT_EQ(item["colour"], def.colour);
    }
  }
  EXPECT_EQ(j["matchLength"], MATCH_LENGTH);
}

}  // namespace
}  // namespace quorvel::dashboard
