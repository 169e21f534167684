/*
 * Checks yes over a table of JSON values, and that a null pointer takes the default, which is true
 * unless given.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <utility>

namespace quorvel {
namespace {

TEST(Yes, OnOffValues) {
  EXPECT_TRUE(yes(nullptr));
  EXPECT_FALSE(yes(nullptr, false));
  // A JSON null is a present value, hence off.
  const std::pair<Json, bool> cases[] = {
      {" YES ", true}, {"On", true},  {"1", true},      {"true", true}, {1, true},
      {true, true},    {"no", false}, {"", false},      {"0", false},   {1.0, false},
      {false, false},  {2, false},    {nullptr, false}, {"y", false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(yes(value), expected) << value.dump();
}

}  // namespace
}  // namespace quorvel
