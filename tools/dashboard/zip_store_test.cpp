/*
 * Checks the checksum against its well-known test value, then walks a two-entry archive from the
 * front, where the lengths in each local header decide where the next record is looked for.
 */
#include "zip_store.h"

#include <gtest/gtest.h>

namespace quorvel::dashboard {
namespace {

std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Goes from the highest byte down; where char is signed, a byte such as 0x90 would sign-extend
  // over the upper bits without the cast.
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
  return v;
}
std::uint32_t get16(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

TEST(ZipStore, Crc32OfTheCheckString) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

TEST(ZipStore, EntriesReadBackFromLocalHeadersAndTheCentralDirectory) {
  // The explicit length keeps the zero byte and what follows it; a plain literal would stop after
  // "MZ".
  const std::vector<ZipEntry> entries{{"QuorvelTimers.exe", std::string("MZ\0\x90", 4)},
                                      {"overlay_config.json", "{\"room\":\"SQUAD\"}"}};
  const std::string zip = zip_store(entries);
  std::size_t at = 0;
  for (const ZipEntry& e : entries) {
    ASSERT_EQ(get32(zip, at), 0x04034b50u) << e.name;
    EXPECT_EQ(get32(zip, at + 14), crc32(e.bytes)) << e.name;
    const std::uint32_t size = get32(zip, at + 18);
    const std::uint32_t name_len = get16(zip, at + 26);
    EXPECT_EQ(zip.substr(at + 30, name_len), e.name);
    EXPECT_EQ(zip.substr(at + 30 + name_len, size), e.bytes);
    at += 30 + name_len + size;
  }
  // The end record is 22 bytes when it carries no archive comment.
  const std::size_t end = zip.size() - 22;
  ASSERT_EQ(get32(zip, end), 0x06054b50u);
  EXPECT_EQ(get16(zip, end + 10), entries.size());
  EXPECT_EQ(get32(zip, end + 16), at);  // the central directory follows the last entry
  EXPECT_EQ(get32(zip, at), 0x02014b50u);
}

}  // namespace
}  // namespace quorvel::dashboard
