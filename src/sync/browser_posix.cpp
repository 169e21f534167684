// The browser seam on Linux: the native build runs headless, so nothing is opened.

#include "sync/browser.h"

namespace quorvel {

bool open_in_browser(const std::string&) {
  return false;
}

}  // namespace quorvel
