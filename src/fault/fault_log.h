#pragma once
// The two logs beside the settings file: the fault log ("overlay_fault.log": start headers, everything
// written to standard error, and a stack dump of every thread on a fatal error) and the error log
// ("overlay_error.log": errors the frame caught and survived). Nothing here ever throws or stops start-up.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr std::uintmax_t FAULT_LOG_MAX = 262144;

// Cuts a log larger than max_bytes back to a marker line and its last max_bytes / 2 bytes; true when it
// did. Any failure leaves the file as it was.
bool trim_fault_log(const std::filesystem::path& path, std::uintmax_t max_bytes = FAULT_LOG_MAX);

// "\n===== {version} started {time} pid={pid} dpi={dpi_mode} =====\n" with CR LF line ends; dpi_mode is
// the DPI awareness the process was granted (dpi_awareness_granted).
std::string fault_log_header(std::string_view version, std::string_view local_time, unsigned long pid,
                             std::string_view dpi_mode);

// The local time as YYYY-MM-DD HH:MM:SS.
std::string local_time_text();

// Opens the fault log, writes the start header (with the program's version and the DPI awareness it was
// granted, which only the program knows), sends standard error there when there is no console and
// installs the fatal-error handler. Returns the log's path, or nothing on failure; a second call returns
// the path of the log already open and does nothing else. One per platform.
std::optional<std::filesystem::path> install_fault_log(std::string_view version, std::string_view dpi_mode);

// Appends one entry (an empty line, "--- {time} ---", the description) to the error log in `dir`; the
// description should name the error's type and message and where it arose. Failures are dropped.
void log_fault(const std::filesystem::path& dir, const std::string& description);

inline constexpr std::size_t ERROR_ENTRY_MAX = 4096;
inline constexpr int ERROR_LOG_RUN_MAX = 100;

// The error log of one run, kept bounded: the file is cut back when opened by the fault log's rule
// (trim_fault_log), a description is cut to ERROR_ENTRY_MAX bytes, and after ERROR_LOG_RUN_MAX entries
// one last line says that the rest of the run goes unlogged. Which repeats of a failure are worth an
// entry is for the caller to decide. Safe to call from several threads.
class ErrorLog {
 public:
  explicit ErrorLog(std::filesystem::path dir);
  void record(const std::string& description);

 private:
  std::mutex mutex_;
  std::filesystem::path dir_;
  int entries_ = 0;
};

// "{step}: {type}: {message}" and, where the platform can tell, the frames that threw it. Call it inside
// the handler that caught `e`.
std::string describe_error(std::string_view step, const std::exception& e);

// From now on remember where each C++ exception is thrown, per thread (a no-op where not supported).
void track_throw_sites();

// The frames (one "module+0xoffset" a line) that threw `thrown`, the most derived object of the
// exception being handled, if it is this thread's latest throw; empty otherwise or where not tracked.
std::string throw_site(const void* thrown);

}  // namespace quorvel
