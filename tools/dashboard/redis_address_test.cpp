/*
 * Checks the two readers of connection settings: parse_redis_url, against a table of URLs with the
 * fields each must give, and read_redis_password, against files written to a temporary directory.
 * Both tables mix accepted and refused input, and both tests check that a password does not turn
 * up in text meant for display.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "redis_room_store.h"
#include "support/temp_dir.h"

namespace quorvel::dashboard {
namespace {

TEST(RedisAddress, UrlsAreReadOrRefused) {
  static const struct {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* user;
    const char* password;
    int db;
    const char* socket;
  } cases[] = {
      {"redis://127.0.0.1:6379", true, "127.0.0.1", 6379, "", "", 0, ""},
      {"redis://cache.lan", true, "cache.lan", 6379, "", "", 0, ""},
      {"redis://:s3cret@cache.lan:7000/2", true, "cache.lan", 7000, "", "s3cret", 2, ""},
      {"redis://dash:p@ss@10.0.0.5/", true, "10.0.0.5", 6379, "dash", "p@ss", 0, ""},
      {"redis://[::1]:6380/1", true, "::1", 6380, "", "", 1, ""},
      {"unix:///run/redis/redis.sock?db=3", true, "", 6379, "", "", 3, "/run/redis/redis.sock"},
      {"http://127.0.0.1:6379", false, "", 0, "", "", 0, ""},
      {"redis://", false, "", 0, "", "", 0, ""},
      {"redis://host:0", false, "", 0, "", "", 0, ""},
      {"redis://host:70000", false, "", 0, "", "", 0, ""},
      {"redis://host:12ab", false, "", 0, "", "", 0, ""},
      {"redis://host/x", false, "", 0, "", "", 0, ""},
      {"unix://relative.sock", false, "", 0, "", "", 0, ""},
      {"", false, "", 0, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    const auto a = parse_redis_url(c.url);
    ASSERT_EQ(a.has_value(), c.ok) << c.url;
    // A refused URL has no fields to compare; the zeros in its row are fillers.
    if (!a) continue;
    EXPECT_EQ(a->host, c.host) << c.url;
    EXPECT_EQ(a->port, c.port) << c.url;
    EXPECT_EQ(a->user, c.user) << c.url;
    EXPECT_EQ(a->password, c.password) << c.url;
    EXPECT_EQ(a->db, c.db) << c.url;
    EXPECT_EQ(a->socket, c.socket) << c.url;
    // An empty password would be found in any string, so a byte that no description here contains
    // is searched for instead.
    EXPECT_EQ(a->describe().find(c.password[0] ? c.password : "\x01"), std::string::npos) << c.url;
  }
}

TEST(RedisAddress, APasswordFileGivesItsOneLineOrARefusalThatNeverShowsIt) {
  test_support::TempDir dir;
  static const struct {
    const char* bytes;     // null: no file
    const char* password;  // null: refused
  } cases[] = {
      {"pa ss:word@1\n", "pa ss:word@1"},
      {"crlf\r\n", "crlf"},
      {"no line end", "no line end"},
      {"", nullptr},
      {"\n", nullptr},
      {"two\nlines\n", nullptr},
      {nullptr, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh name for each case, so that the case without a file cannot find an earlier one.
    const std::string path = (dir.path() / ("pw" + std::to_string(n++))).string();
    // Binary mode keeps the line ends exactly as the table spells them.
    if (c.bytes) std::ofstream(path, std::ios::binary) << c.bytes;
    std::string error;
    const std::optional<std::string> got = read_redis_password(path, &error);
    ASSERT_EQ(got.has_value(), c.password != nullptr) << path;
    if (got) {
      EXPECT_EQ(*got, c.password);
    } else {
      EXPECT_NE(error.find(path), std::string::npos) << error;
      // Contents that are empty or begin with a line end hold no password to leak, and an empty
      // string would be found in any message.
      if (c.bytes && c.bytes[0] && c.bytes[0] != '\n') {
        EXPECT_EQ(error.find(c.bytes), std::string::npos) << error;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::dashboard
