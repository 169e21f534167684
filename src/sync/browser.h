#pragma once
// The system's web browser. Callers hand it only http and https addresses.

#include <string>

namespace quorvel {

// Asks the system to open url; false when it could not (always on systems without a desktop shell).
bool open_in_browser(const std::string& url);

}  // namespace quorvel
