#pragma once
// The two logs beside the settings file: the fault log ("overlay_fault.log": start headers, everything
// written to standard error, and a stack dump of every thread on a fatal error) and the error log
// ("overlay_error.log": errors the frame caught and survived). Nothing here ever throws or stops start-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr std::uintmax_t FAULT_LOG_MAX = 262144;

// Cuts a log larger than max_bytes back to a marker line and its last max_bytes / 2 bytes; true when it
// did. Any failure leaves the file as it was.
bool _trim_fault_log(const std::filesystem::path& path, std::uintmax_t max_bytes = FAULT_LOG_MAX);

// "\n===== {version} started {time} pid={pid} =====\n" with CR LF line ends.
std::string fault_log_header(std::string_view version, std::string_view local_time, unsigned long pid);

// The local time as YYYY-MM-DD HH:MM:SS.
std::string local_time_text();

// Opens the fault log, writes the start header, sends standard error there when there is no console and
// installs the fatal-error handler. Returns the log's path, or nothing on failure; a second call returns
// the path of the log already open and does nothing else. One per platform.
std::optional<std::filesystem::path> install_fault_log();

// Appends one entry (an empty line, "--- {time} ---", the description) to the error log in `dir`; the
// description should name the error's type and message and where it arose. Failures are dropped.
void _log_fault(const std::filesystem::path& dir, const std::string& description);

// The current thread's call stack as text, one frame a line; empty where it cannot be had.
std::string current_stack();

}  // namespace quorvel
