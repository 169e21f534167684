#include "sync/http.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ParseUrl, AcceptsOnlyWebAddressesWithAHost) {
  static const struct {
    const char* url;
    bool ok;
    bool https;
    const char* host;
    int port;
    const char* target;
  } cases[] = {
      {"http://127.0.0.1:8080/api/x?a=b", true, false, "127.0.0.1", 8080, "/api/x?a=b"},
      {"https://dash.example", true, true, "dash.example", 443, "/"},
      {"HTTP://Dash.Example?q=1", true, false, "Dash.Example", 80, "/?q=1"},
      {"http://[::1]:9/p#frag", true, false, "::1", 9, "/p"},
      {"http://h:65535/", true, false, "h", 65535, "/"},
      {"file:///etc/passwd", false, false, "", 0, ""},
      {"javascript:alert(1)", false, false, "", 0, ""},
      {"calc.exe", false, false, "", 0, ""},
      {"ftp://h/", false, false, "", 0, ""},
      {"http://", false, false, "", 0, ""},
      {"http://:80/", false, false, "", 0, ""},
      {"http://user:pw@h/", false, false, "", 0, ""},
      {"http://h:0/", false, false, "", 0, ""},
      {"http://h:65536/", false, false, "", 0, ""},
      {"http://h:8x/", false, false, "", 0, ""},
      {"http://h:/", false, false, "", 0, ""},
      {"http://h/a b", false, false, "", 0, ""},
      {"http://h/a\nb", false, false, "", 0, ""},
      {"http://h\\evil/", false, false, "", 0, ""},
      {"http://[::1/", false, false, "", 0, ""},
  };
  for (const auto& c : cases) {
    const auto parts = parse_url(c.url);
    ASSERT_EQ(parts.has_value(), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parts->https, c.https) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->target, c.target) << c.url;
  }
}

TEST(Encoding, PercentAndFormEncodingOfUtf8) {
  static const struct {
    const char* text;
    const char* keep;
    const char* percent;
    const char* form;
  } cases[] = {
      {"SQUAD1", "-._~", "SQUAD1", "SQUAD1"},
      {"a b/c", "-._~", "a%20b%2Fc", "a+b%2Fc"},
      {"a b/c", "_.-~/", "a%20b/c", "a+b%2Fc"},
      {"x&y=z?%", "-._~", "x%26y%3Dz%3F%25", "x%26y%3Dz%3F%25"},
      {"\xc3\xa9~._-", "-._~", "%C3%A9~._-", "%C3%A9~._-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.text, c.keep), c.percent) << c.text;
    EXPECT_EQ(form_encode(c.text), c.form) << c.text;
  }
}

}  // namespace
}  // namespace quorvel
