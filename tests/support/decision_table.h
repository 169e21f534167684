#pragma once
// Tables of score lists with the verdict a screen reader's decision must reach on each: the map, banner
// and gametype decisions take the same scores and give the same Detection.

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vision/map_detector.h"

namespace quorvel::test_support {

using Scores = std::vector<std::pair<std::string, double>>;

struct DecisionCase {
  const char* name;
  Scores scores;
  std::optional<std::string> label;  // the verdict, none when nothing is recognised
  double score;                      // the score reported with it
};

inline void expect_decisions(Detection (*decide)(const Scores&), std::span<const DecisionCase> cases) {
  for (const DecisionCase& c : cases) {
    const Detection d = decide(c.scores);
    EXPECT_EQ(d.label, c.label) << c.name;
    EXPECT_EQ(d.score, c.score) << c.name;
  }
}

}  // namespace quorvel::test_support
