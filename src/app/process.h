#pragma once
// What the process holds for the whole run: DPI awareness, the single-instance lock and its message, and
// the shipped read-only files. Windows: process_win32.cpp; elsewhere: process_posix.cpp.

#include <memory>
#include <string>

#include "assets/asset_folder.h"

namespace quorvel {

// Declares the process DPI-aware where the manifest did not: first success of per-monitor-v2,
// per-monitor, system. Returns the mode granted, as dpi_awareness_granted reads it back. Call before any
// window exists.
std::string enable_dpi_awareness();

// The DPI awareness the process holds: "per-monitor-v2", "per-monitor", "system" or "none".
std::string dpi_awareness_granted();

// Held for the life of the process; releasing it frees the name.
class InstanceToken {
 public:
  virtual ~InstanceToken() = default;
};

// The name of the machine-wide lock that keeps a second copy from starting.
inline constexpr const wchar_t* SINGLE_INSTANCE_NAME = L"Global\\QuorvelTimerOverlay";

// A token, or nothing when another copy already holds the lock.
std::unique_ptr<InstanceToken> claim_single_instance();

// The second copy's message box; failures to show it are ignored.
void show_already_running();

// The read-only files shipped inside the program (the asset folder's layout, plus "overlay.ico" at its
// root); an empty folder where none were built in.
std::unique_ptr<AssetFolder> shipped_files();

}  // namespace quorvel
