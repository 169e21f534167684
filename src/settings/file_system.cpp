#include "settings/file_system.h"

#include <system_error>

namespace quorvel {

bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  if (!write_file_flushed(tmp, bytes)) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  if (!replace_file(tmp, path)) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace quorvel
