/*
 * Appends timestamped error entries to overlay_error.log and keeps that file from growing without
 * limit. ErrorLog trims the old file when constructed, then caps both the number and the length of
 * the entries it passes to log_fault.
 */
#include "fault/fault_log.h"

#include <cxxabi.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "settings/file_system.h"

namespace quorvel {

// Keeps the last max_bytes / 2 bytes behind a marker line: with a limit of 1000, a 1500-byte file
// keeps its bytes from offset 1000. Cutting to half leaves room for new entries before the next
// trim.
bool trim_fault_log(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size <= max_bytes) return false;
  std::string data;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || data.size() != size) return false;
  }
  std::string kept = "[earlier entries trimmed]\n" + data.substr(data.size() - max_bytes / 2);
  return write_file_replacing(path, kept);
}

std::string fault_log_header(std::string_view version, std::string_view local_time, unsigned long pid,
                             std::string_view dpi_mode) {
  return "\r\n===== " + std::string(version) + " started " + std::string(local_time) +
         " pid=" + std::to_string(pid) + " dpi=" + std::string(dpi_mode) + " =====\r\n";
}

std::string local_time_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void log_fault(const std::filesystem::path& dir, const std::string& description) {
  std::ofstream out(dir / "overlay_error.log", std::ios::binary | std::ios::app);
  if (!out) return;
  std::string text;
  // Both "\n" and "\r\n" come out as one "\r\n"; binary mode stops the runtime from adding another
  // "\r".
  for (char c : description) {
    if (c == '\n')
      text += "\r\n";
    else if (c != '\r')
      text += c;
  }
  out << "\r\n--- " << local_time_text() << " ---\r\n" << text << "\r\n";
}

ErrorLog::ErrorLog(std::filesystem::path dir) : dir_(std::move(dir)) {
  trim_fault_log(dir_ / "overlay_error.log");
}

void ErrorLog::record(const std::string& description) {
  std::lock_guard lock(mutex_);
  // The count stops at ERROR_LOG_RUN_MAX + 1; the call that reaches it writes the notice instead
  // of its own text.
  if (entries_ > ERROR_LOG_RUN_MAX) return;
  if (++entries_ > ERROR_LOG_RUN_MAX) {
    log_fault(dir_, "further errors of this run are not logged");
  } else if (description.size() > ERROR_ENTRY_MAX) {
    log_fault(dir_, description.substr(0, ERROR_ENTRY_MAX) + "...");
  } else {
    log_fault(dir_, description);
  }
}

std::string describe_error(std::string_view step, const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = -1;
  // __cxa_demangle returns a malloc'd buffer, hence free; on failure the mangled name is used.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  std::string text = std::string(step) + ": " + (status == 0 ? demangled.get() : mangled) + ": " + e.what();
  // The cast gives the start of the complete exception object, which can differ from &e under
  // multiple inheritance.
  std::string site = throw_site(dynamic_cast<const void*>(&e));
  if (!site.empty()) text += "\nthrown at:\n" + site;
  return text;
}

}  // namespace quorvel
