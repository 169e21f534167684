/*
 * Builds a ZIP archive in memory in one pass over the entries. Each entry's local header, name and
 * bytes go straight to the output, while its directory record collects in a second string that is
 * appended after the last entry and followed by the end record. Numbers pass through the
 * little-endian writers, and the checksum is computed before the header that carries it.
 */
#include "zip_store.h"

#include <array>

namespace quorvel::dashboard {
namespace {

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
  // Low half first: 0x04034b50 goes out as the bytes 50 4b 03 04.
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starting from all ones makes leading zero bytes count; with the final inversion, empty input
  // gives 0.
  std::uint32_t c = 0xffffffffu;
  for (const char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::string zip_store(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string central;
  // 1 January 2025, 00:00, in MS-DOS form: a fixed stamp keeps the archive reproducible.
  constexpr std::uint32_t DOS_TIME = 0, DOS_DATE = ((2025 - 1980) << 9) | (1 << 5) | 1;
  for (const ZipEntry& e : entries) {
    // Taken before the header is written, so the directory points at the entry's signature; the
    // first entry gets 0.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(e.bytes);
    const auto size = static_cast<std::uint32_t>(e.bytes.size());
    const auto name_len = static_cast<std::uint32_t>(e.name.size());
    put32(out, 0x04034b50);  // local file header
    put16(out, 10);          // version needed: 1.0
    put16(out, 0);           // flags
    put16(out, 0);           // stored
    put16(out, DOS_TIME);
    put16(out, DOS_DATE);
    put32(out, crc);
    // Compressed, then uncompressed size: equal because the bytes are stored as they are.
    put32(out, size);
    put32(out, size);
    put16(out, name_len);
    put16(out, 0);
    out += e.name;
    out += e.bytes;

    put32(central, 0x02014b50);  // central directory entry
    put16(central, 20);          // made by: 2.0
    put16(central, 10);
    put16(central, 0);
    put16(central, 0);
    put16(central, DOS_TIME);
    put16(central, DOS_DATE);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, name_len);
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += e.name;
  }
  // Must be taken before the directory is appended, or it would point past it.
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);  // end of central directory
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

}  // namespace quorvel::dashboard
