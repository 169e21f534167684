#pragma once
// The few file-system facts that differ between platforms.

#include <filesystem>

namespace quorvel {

// The directory that holds the running executable (the current directory if it cannot be found).
std::filesystem::path executable_dir();

// Moves `from` over `to`, replacing it in one step, so a reader never sees a half-written file.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvel
