#include "sync/version_check.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_http.h"

namespace quorvel {
namespace {

using test_support::FakeHttp;

// Stands in for the frame loop's "update" member.
struct UpdateNotice {
  std::mutex mutex;
  std::optional<std::string> value;
  UpdateSink sink() {
    return [this](std::string text) {
      std::lock_guard lock(mutex);
      value = std::move(text);
    };
  }
  std::optional<std::string> get() {
    std::lock_guard lock(mutex);
    return value;
  }
  std::string text() { return get().value_or(""); }
};

TEST(IsOutdated, ComparesTrimmedOpaqueTexts) {
  static const struct {
    const char* current;
    const char* latest;
    bool outdated;
  } cases[] = {
      {"1.8.39", "1.8.40", true},  {"1.8.39", "1.8.38", true}, {"1.8.39", " 1.8.39 ", false},
      {"1.8.39", "dev-42", false}, {"dev", "1.8.40", false},   {"dev-7", "1.8.40", false},
      {"1.8.39", "", false},       {"", "1.8.40", false},      {"1.8.39", "  ", false},
      {"1.8.39", "1.8.039", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_outdated(c.current, c.latest), c.outdated) << c.current << " / " << c.latest;
}

TEST(CheckVersion, ReadsTheServedVersionOrKeepsTheLastAnswerOnFailure) {
  const std::string huge = R"({"version":")" + std::string(900000, '9') + R"("})";
  const struct {
    int status;
    const char* body;    // nullptr: no answer
    const char* result;  // nullptr: failed, "update" left as it was
    bool refused;        // an answer arrived and was refused, which is worth a line in the log
  } cases[] = {
      {200, R"({"version":"1.8.40"})", "1.8.40", false},
      {200, R"({"version":" 1.8.39 "})", "", false},
      {200, R"({"version":"dev-42"})", "", false},
      {200, R"({"version":2, "other":1})", "2", false},
      {200, R"({"version":"1.9.0-rc.1+b7"})", "1.9.0-rc.1+b7", false},
      {200, R"({"version":null})", "", false},
      {200, R"({})", "", false},
      {200, "null", "", false},
      {200, "\"\"", "", false},
      {200, "[]", "", false},
      {200, "[1]", nullptr, true},
      {200, "\"1.8.40\"", nullptr, true},
      {200, "42", nullptr, true},
      {200, "<html>", nullptr, true},
      {200, R"({"version":["1.8.40"]})", nullptr, true},
      {200, R"({"version":{"name":"1.8.40"}})", nullptr, true},
      {200, R"({"version":true})", nullptr, true},
      {200, R"j({"version":"javascript:alert(1)"})j", nullptr, true},
      {200, R"j({"version":"1.8.40 (click http://evil.test)"})j", nullptr, true},
      {200, R"({"version":"1.8.40\u202e"})", nullptr, true},
      {200, R"({"version":"1.8.40\n1.8.41"})", nullptr, true},
      {200, R"({"version":"123456789012345678901234567890123"})", nullptr, true},
      {200, huge.c_str(), nullptr, true},
      {500, R"({"version":"1.8.40"})", nullptr, false},
      {404, "{}", nullptr, false},
      {0, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    if (c.body)
      http.answer(c.status, c.body);
    else
      http.fail();
    std::string refused;
    const auto got = check_version(http, "http://dash.test/", "1.8.39", VERSION_TIMEOUT, &refused);
    const std::string what = c.body ? std::string(c.body).substr(0, 60) : "-";
    ASSERT_EQ(got.has_value(), c.result != nullptr) << what;
    if (c.result) {
      EXPECT_EQ(*got, c.result) << what;
    }
    EXPECT_EQ(!refused.empty(), c.refused) << what << ": " << refused;
    // The log line is the program's own words: nothing of the server's text reaches it.
    EXPECT_LT(refused.size(), 80u) << what;
    EXPECT_EQ(refused.find("alert"), std::string::npos);
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.requests()[0].url, "http://dash.test/api/overlay/version");
    EXPECT_DOUBLE_EQ(http.requests()[0].timeout, VERSION_TIMEOUT);
  }
}

TEST(CheckVersion, VersionNamesAreShortAndPlain) {
  for (const char* ok : {"1", "1.8.40", "v2_0-beta+3", "12345678901234567890123456789012"})
    EXPECT_TRUE(is_version_name(ok)) << ok;
  for (const char* bad : {"", " 1.8", "1.8 ", "1/8", "1:8", "a<b", "1.8\xc3\xa9", "\t1", "%41",
                          "123456789012345678901234567890123"})
    EXPECT_FALSE(is_version_name(bad)) << bad;
}

TEST(VersionCheckThread, StartsOnlyForReleaseBuildsWithADashboard) {
  auto http = std::make_shared<FakeHttp>();
  auto update = std::make_shared<UpdateNotice>();
  EXPECT_FALSE(start_version_check("", "1.8.39", update->sink(), 3600, http));
  EXPECT_FALSE(start_version_check("///", "1.8.39", update->sink(), 3600, http));
  EXPECT_FALSE(start_version_check("http://dash.test", "dev", update->sink(), 3600, http));
  EXPECT_FALSE(start_version_check("http://dash.test", "dev-3-gabc", update->sink(), 3600, http));
  EXPECT_EQ(http->count(), 0u);
  EXPECT_FALSE(update->get());
}

TEST(VersionCheckThread, ChecksAtOnceThenAgainAndKeepsAnAnnouncementThroughAFailure) {
  auto http = std::make_shared<FakeHttp>();
  auto update = std::make_shared<UpdateNotice>();
  int calls = 0;
  http->on_send([&](const HttpRequest&) -> std::optional<HttpResponse> {
    if (++calls == 1) return HttpResponse{200, R"({"version":"1.8.40"})"};
    return std::nullopt;  // the network is gone from the second check on
  });
  // A long pause: only the first check can have happened when it is read.
  auto check = start_version_check("http://dash.test", "1.8.39", update->sink(), 3600, http);
  ASSERT_TRUE(check);
  check->wait_for_checks(1);
  EXPECT_EQ(update->text(), "1.8.40");
  check.reset();  // stops the thread without waiting out the pause

  auto again = start_version_check("http://dash.test", "1.8.39", update->sink(), 0.001, http);
  again->wait_for_checks(3);
  EXPECT_EQ(update->text(), "1.8.40");
}

TEST(VersionCheckThread, ARefusedAnswerIsReportedAndKeepsTheAnnouncement) {
  auto http = std::make_shared<FakeHttp>();
  auto update = std::make_shared<UpdateNotice>();
  std::mutex mutex;
  std::vector<std::string> reports;
  int calls = 0;
  http->on_send([&](const HttpRequest&) -> std::optional<HttpResponse> {
    if (++calls == 1) return HttpResponse{200, R"({"version":"1.8.40"})"};
    if (calls == 2) return HttpResponse{200, R"j({"version":"javascript:alert(1)"})j"};
    return std::nullopt;
  });
  auto check = start_version_check("http://dash.test", "1.8.39", update->sink(), 0.001, http,
                                   [&](const std::string& why) {
                                     std::lock_guard lock(mutex);
                                     reports.push_back(why);
                                   });
  ASSERT_TRUE(check);
  check->wait_for_checks(4);
  check.reset();
  EXPECT_EQ(update->text(), "1.8.40");
  std::lock_guard lock(mutex);
  EXPECT_EQ(reports,
            std::vector<std::string>{"version check: its \"version\" (19 bytes) is not a version name"});
}

TEST(DownloadLink, CarriesTheEncodedRoomAndOnlyEverNamesAWebAddress) {
  static const struct {
    const char* base;
    const char* room;
    const char* url;  // "" when nothing is opened
  } cases[] = {
      {"https://dash.example/", "SQUAD", "https://dash.example/api/overlay/download?room=SQUAD"},
      {"https://dash.example", "  ", "https://dash.example/api/overlay/download"},
      {"http://127.0.0.1:8787//", " a b/\xc3\xa9 ",
       "http://127.0.0.1:8787/api/overlay/download?room=a%20b/%C3%A9"},
      {"", "SQUAD", ""},
      {"file:///C:/Windows/System32/calc.exe?", "X", ""},
      {"C:\\Windows\\notepad.exe", "", ""},
      {"javascript:alert(1)//", "", ""},
  };
  for (const auto& c : cases) {
    Settings cfg = DEFAULT_SETTINGS();
    cfg.dashboard_url = c.base;
    cfg.room = c.room;
    std::vector<std::string> opened;
    open_update(cfg, [&](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    if (*c.url) {
      EXPECT_EQ(opened, std::vector<std::string>{c.url}) << c.base;
    } else {
      EXPECT_TRUE(opened.empty()) << c.base;
    }
  }
}

TEST(DownloadLink, ABrowserThatFailsIsIgnored) {
  Settings cfg = DEFAULT_SETTINGS();
  cfg.dashboard_url = "https://dash.example";
  cfg.room = "";
  std::vector<std::string> asked;
  EXPECT_NO_THROW(open_update(cfg, [&](const std::string& url) -> bool {
    asked.push_back(url);
    throw std::runtime_error("no shell");
  }));
  EXPECT_NO_THROW(open_update(cfg, [&](const std::string& url) {
    asked.push_back(url);
    return false;
  }));
  EXPECT_EQ(asked, (std::vector<std::string>(2, "https://dash.example/api/overlay/download")));
}

}  // namespace
}  // namespace quorvel
