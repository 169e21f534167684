#pragma once
// Settings as a hand-edited file holding `members` gives them: the defaults overlaid with the members,
// each brought into range by its rule, as load_config does.

#include "settings/config.h"

namespace quorvel::test_support {

inline Settings settings_with(const Json& members) {
  return parse_config(members.dump());
}

}  // namespace quorvel::test_support
