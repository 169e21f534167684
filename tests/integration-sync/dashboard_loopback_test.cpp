// Overlays' sync clients against the development dashboard on loopback: what one publishes reaches the
// others with the right age, seats and rosters form, and nobody is handed back their own state.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "dashboard_server.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "sync/room_workers.h"
#include "sync/sync_client.h"

namespace quorvel {
namespace {

using dashboard::DashboardOptions;
using dashboard::DashboardServer;
using test_support::FakeClock;

// One dashboard with a hand-driven clock in milliseconds.
struct Dashboard {
  std::atomic<long long> ms{1'700'000'000'000};
  std::function<void(DashboardOptions&)> tune;
  DashboardServer server{options()};
  explicit Dashboard(std::function<void(DashboardOptions&)> tuned = {}) : tune(std::move(tuned)) {
    server.start();
  }
  DashboardOptions options() {
    DashboardOptions o;
    if (tune) tune(o);
    o.port = 0;
    o.served_version = "1.8.40";
    o.web_dir = QUORVEL_DASHBOARD_WEB;
    o.now_ms = [this] { return ms.load(); };
    return o;
  }
};

// One overlay: a model and a sync client sharing a hand-driven clock (so round trips take no time).
struct Overlay {
  FakeClock clock;
  TimerModel model;
  SyncClient client;
  Overlay(const std::string& base, const char* id, const char* name, int channel = 1,
          const char* room = "SQUAD")
      : model("pit", clock.fn()), client(base, room, id, name, channel, options()) {}
  SyncOptions options() {
    SyncOptions o;
    o.wall = clock.fn();
    o.steady = clock.fn();
    return o;
  }
  void publish() { client.publish(model.to_payload(client.client_id())); }
  bool poll_and_adopt() {
    auto remote = client.poll();
    return remote && client.adopt(model, *remote);
  }
};

TEST(DashboardLoopback, AStartOnOneOverlayIsAdoptedByAnotherWithTheServersAge) {
  Dashboard dash;
  const std::string base = dash.server.base_url() + "/";
  Overlay a(base, "ov00000001", "Ann");
  Overlay b(base, "ov00000002", "Bo");
  ASSERT_FALSE(b.poll_and_adopt());  // nothing stored yet

  a.model.select_map("narrows");
  a.model.start();
  a.clock.t += 40;
  a.publish();
  EXPECT_EQ(a.client.info().peers, 2);

  dash.ms += 2500;  // the state has sat on the server for 2.5 s when b asks
  ASSERT_TRUE(b.poll_and_adopt());
  EXPECT_EQ(b.model.map_id(), "narrows");
  EXPECT_TRUE(b.model.running());
  EXPECT_DOUBLE_EQ(b.model.game_seconds(), 42.5);

  // a's own state is not handed back to it, and b does not adopt the same revision twice.
  EXPECT_FALSE(a.client.poll());
  EXPECT_FALSE(b.client.poll());

  // A pause on b travels back to a.
  b.clock.t += 10;
  b.model.toggle();
  b.publish();
  ASSERT_TRUE(a.poll_and_adopt());
  EXPECT_FALSE(a.model.running());
  EXPECT_DOUBLE_EQ(a.model.game_seconds(), 52.5);
}

TEST(DashboardLoopback, RosterAndPeersFormAndAFullChannelMovesTheNewcomer) {
  Dashboard dash;
  const std::string base = dash.server.base_url();
  std::vector<std::unique_ptr<Overlay>> squad;
  const char* names[] = {"Ann", "Bo", "Cy", "Di", "Ed"};
  for (int i = 0; i < 5; ++i) {
    squad.push_back(std::make_unique<Overlay>(base, ("ov0000000" + std::to_string(i)).c_str(), names[i]));
    squad.back()->client.poll();
  }
  const SyncInfo fifth = squad[4]->client.info();
  EXPECT_EQ(fifth.channel, 2);  // channel 1 holds four already
  EXPECT_EQ(fifth.peers, 5);
  const auto roster = parse_roster(fifth.roster);
  ASSERT_EQ(roster.size(), 5u);
  EXPECT_EQ(roster[0], (RosterEntry{"Ann", 1}));
  EXPECT_EQ(roster[4], (RosterEntry{"Ed", 2}));

  // The moved client publishes on its new channel; channel 1 does not see it.
  squad[4]->model.start();
  squad[4]->publish();
  EXPECT_FALSE(squad[0]->poll_and_adopt());
  Overlay watcher(base, "ov00000099", "Fy", 2);
  ASSERT_TRUE(watcher.poll_and_adopt());
  EXPECT_TRUE(watcher.model.running());
}

TEST(DashboardLoopback, WorkersCarryAStartAcrossOnTheirOwnThreads) {
  Dashboard dash;
  const std::string base = dash.server.base_url();
  Overlay a(base, "ov00000001", "Ann");
  Overlay b(base, "ov00000002", "Bo");
  {
    RoomWorkers wa(a.client, a.model);
    RoomWorkers wb(b.client, b.model);
    a.model.start();
    wa.start_publish();  // not primed yet: polls the empty channel first, then publishes
    wa.wait();
    EXPECT_TRUE(a.client.info().primed);
    wb.start_poll();
    wb.wait();
  }
  EXPECT_TRUE(b.model.running());
  EXPECT_TRUE(b.client.info().live);
}

TEST(DashboardLoopback, ANewcomerTakesInTheRunningClockBeforePublishing) {
  Dashboard dash;
  const std::string base = dash.server.base_url();
  Overlay a(base, "ov00000001", "Ann");
  a.model.start();
  a.clock.t += 100;
  a.publish();

  // b starts late and idle; its first publish must not wipe the room's running match.
  Overlay b(base, "ov00000002", "Bo");
  {
    RoomWorkers wb(b.client, b.model);
    wb.start_publish();
  }
  EXPECT_TRUE(b.model.running());
  EXPECT_DOUBLE_EQ(b.model.game_seconds(), 100);
  ASSERT_TRUE(a.poll_and_adopt());
  EXPECT_TRUE(a.model.running());
}

TEST(DashboardLoopback, VersionEndpointNamesTheServedRelease) {
  Dashboard dash;
  auto http = HttpClient::create();
  const auto response = http->send({"GET", dash.server.base_url() + "/api/overlay/version", "", "", 4});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(Json::parse(response->body)["version"], "1.8.40");
}

TEST(DashboardLoopback, VersionEndpointCanAnswerAFileAsItIs) {
  test_support::TempDir dir;
  const std::string odd = "{\"version\": [\"1.8.40\"], \"x\": \"\u00e9\"";  // not even whole JSON
  test_support::TempDir::write(dir / "answer.json", odd);
  Dashboard dash([&](DashboardOptions& o) { o.version_answer_file = (dir / "answer.json").string(); });
  auto http = HttpClient::create();
  const auto response = http->send({"GET", dash.server.base_url() + "/api/overlay/version", "", "", 4});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, odd);
}

// An open connection holds one of the dashboard's worker threads, so a connection kept alive between
// once-a-second polls would hold one for good: the dashboard answers one request a connection.
TEST(DashboardLoopback, EveryAnswerClosesItsConnection) {
  Dashboard dash;
  httplib::Client client("127.0.0.1", dash.server.port());
  client.set_keep_alive(true);
  static const char* const paths[] = {"/api/timer-sync/squad?by=ov1&name=a&ch=1", "/api/overlay/version",
                                      "/api/nothing-here", "/"};
  for (const char* path : paths) {
    const auto r = client.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->get_header_value("Connection"), "close") << path;
  }
  const auto r = client.Post("/api/timer-sync/squad", R"({"by":"ov1","ch":1})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Connection"), "close");
}

TEST(DashboardLoopback, BadRequestsGetAShortJsonError) {
  Dashboard dash;
  auto http = HttpClient::create();
  const std::string base = dash.server.base_url();
  static const struct {
    const char* method;
    const char* path;
    const char* body;
    int status;
  } cases[] = {
      {"GET", "/api/timer-sync/bad%20code?by=ov1&ch=1", "", 400},
      {"GET", "/api/timer-sync/squad?by=ov1&ch=7", "", 400},
      {"POST", "/api/timer-sync/squad", "[]", 400},
      {"POST", "/api/timer-sync/squad", "{\"by\":", 400},
      {"GET", "/api/overlay/download?room=a%2Fb", "", 400},
      {"GET", "/api/overlay/download?room=SQUAD", "", 404},
      {"GET", "/api/nothing-here", "", 404},
  };
  for (const auto& c : cases) {
    const auto r = http->send({c.method, base + c.path, c.body, "application/json", 4});
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    const Json body = Json::parse(r->body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("error")) << c.path << " " << r->body;
  }
  const auto big = http->send(
      {"POST", base + "/api/timer-sync/squad", std::string(200 * 1024, ' '), "application/json", 4});
  ASSERT_TRUE(big);
  EXPECT_GE(big->status, 400);
  EXPECT_EQ(dash.server.store().room_count(dash.ms), 0u);
}

TEST(DashboardLoopback, OneAddressBeyondItsLimitIsAnswered429AndLoggedWithoutTheRoomCode) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  Dashboard dash([log](DashboardOptions& o) {
    o.rate_limit = 1;  // a burst of 2
    o.trust_proxy = true;
    o.access_log = log;
  });
  httplib::Client client("127.0.0.1", dash.server.port());
  const auto poll = [&](const char* forwarded_for) {
    const httplib::Headers headers = {{"X-Forwarded-For", forwarded_for}};
    return client.Get("/api/timer-sync/SECRETROOM?by=ov1&ch=1", headers)->status;
  };
  int served = 0, refused = 0;
  for (int i = 0; i < 30; ++i) (poll("198.51.100.7, 203.0.113.5") == 200 ? served : refused)++;
  EXPECT_GE(served, 2);  // the burst, and whatever trickled back in meanwhile
  EXPECT_GT(refused, 0);
  EXPECT_EQ(poll("198.51.100.7, 203.0.113.6"), 200);  // the address the proxy saw, not the one claimed
  const auto health = client.Get("/healthz", {{"X-Forwarded-For", "203.0.113.5"}});  // never limited
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body, R"({"status":"ok","store":"memory"})");
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("{route=\"poll\",status=\"429\"} " + std::to_string(refused) + "\n"),
            std::string::npos);
  dash.server.stop();

  std::rewind(log);
  std::string text;
  for (int ch = std::fgetc(log); ch != EOF; ch = std::fgetc(log)) text.push_back(static_cast<char>(ch));
  std::fclose(log);
  EXPECT_EQ(text.find("SECRETROOM"), std::string::npos);
  EXPECT_EQ(text.find("secretroom"), std::string::npos);
  std::size_t lines = 0, limited = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const Json line = Json::parse(text.substr(at, end - at));
    ++lines;
    if (line["status"] == 429) {
      ++limited;
      EXPECT_EQ(line["addr"], "203.0.113.5");
      EXPECT_EQ(line["route"], "poll");
      EXPECT_EQ(line["method"], "GET");
    }
  }
  EXPECT_EQ(lines, 33u);
  EXPECT_EQ(limited, static_cast<std::size_t>(refused));
}

TEST(DashboardLoopback, ADownloadThroughATlsProxyNamesTheHttpsAddress) {
  test_support::TempDir dir;
  test_support::TempDir::write(dir / "exe", "MZ");
  for (const bool trusted : {false, true}) {
    Dashboard dash([&](DashboardOptions& o) {
      o.download_file = (dir / "exe").string();
      o.trust_proxy = trusted;
    });
    httplib::Client client("127.0.0.1", dash.server.port());
    const auto r = client.Get("/api/overlay/download?room=SQUAD",
                              {{"X-Forwarded-Proto", "https"}, {"Host", "timers.example.org"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const std::string wanted = trusted ? "https://timers.example.org" : "http://timers.example.org";
    EXPECT_NE(r->body.find("\"dashboard_url\": \"" + wanted + "\""), std::string::npos) << trusted;
  }
}

}  // namespace
}  // namespace quorvel
