// Overlays' sync clients against the development dashboard on loopback: what one publishes reaches the
// others with the right age, seats and rosters form, and nobody is handed back their own state.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "dashboard_server.h"
#include "support/fake_clock.h"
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
  DashboardServer server{options()};
  Dashboard() { server.start(); }
  DashboardOptions options() {
    DashboardOptions o;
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

}  // namespace
}  // namespace quorvel
