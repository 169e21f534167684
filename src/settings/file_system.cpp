#include "settings/file_system.h"

#include <fstream>
#include <system_error>

namespace quorvel {

bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  if (!replace_file(tmp, path)) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace quorvel
