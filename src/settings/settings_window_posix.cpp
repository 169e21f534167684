// Where there is no window system the program runs headless: no settings window is ever built.
#include "settings/settings_window.h"

namespace quorvel {

std::shared_ptr<SettingsWindow> open_settings_window(void*, Settings&, const std::string&, SettingsCallbacks,
                                                     bool) {
  return nullptr;
}

}  // namespace quorvel
