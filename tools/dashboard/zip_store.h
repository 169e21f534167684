#pragma once
// A ZIP archive of stored (uncompressed) files: how the download hands out the overlay together with a
// settings file that already names the squad's room.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dashboard {

struct ZipEntry {
  std::string name;  // plain ASCII path inside the archive
  std::string bytes;
};

std::uint32_t crc32(std::string_view bytes);

// The archive's bytes. Entries must be under 4 GiB each and in total (no ZIP64).
std::string zip_store(const std::vector<ZipEntry>& entries);

}  // namespace quorvel::dashboard
