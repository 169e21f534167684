// The fault log where the program runs as a development stand-in: the log and its start header only.
// Standard error stays where it is, no fatal-error handler is installed (sanitizers report there) and
// throw sites are not tracked.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "fault/fault_log.h"
#include "settings/config.h"

namespace quorvel {

std::optional<std::filesystem::path> install_fault_log(std::string_view version, std::string_view dpi_mode) {
  static std::mutex mutex;
  static std::optional<std::filesystem::path> installed;
  std::lock_guard lock(mutex);
  if (installed) return installed;
  std::filesystem::path path = config_path().parent_path() / "overlay_fault.log";
  trim_fault_log(path);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return std::nullopt;
  std::string header =
      fault_log_header(version, local_time_text(), static_cast<unsigned long>(getpid()), dpi_mode);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::fclose(f);
  if (!ok) return std::nullopt;
  installed = path;
  return installed;
}

void track_throw_sites() {}

std::string throw_site(const void*) {
  return {};
}

}  // namespace quorvel
