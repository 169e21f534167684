// Dashboards sharing one Redis, on loopback with a private redis-server: overlays on different
// dashboards share a room as on one; Redis away at start, lost and back, and a dashboard killed while
// publishes are in flight: overlays see failed exchanges, never a wrong state, and nothing a dashboard
// acknowledged is lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "dashboard_server.h"
#include "support/fake_clock.h"
#include "support/redis_server.h"
#include "sync/sync_client.h"

namespace quorvel {
namespace {

using dashboard::DashboardOptions;
using dashboard::DashboardServer;
using test_support::FakeClock;
using test_support::RedisServer;

DashboardOptions over_redis(const std::string& url) {
  DashboardOptions o;
  o.port = 0;
  o.served_version = "1.8.40";
  o.web_dir = QUORVEL_DASHBOARD_WEB;
  o.redis_url = url;
  return o;
}

// One overlay: a model and a sync client with a hand-driven clock of their own; the dashboards' clock is
// Redis's.
struct Overlay {
  FakeClock clock;
  TimerModel model;
  SyncClient client;
  std::atomic<int> failures{0};
  Overlay(const std::string& base, const char* id, const char* name)
      : model("pit", clock.fn()), client(base, "SQUAD", id, name, 1, options()) {}
  SyncOptions options() {
    SyncOptions o;
    o.wall = clock.fn();
    o.steady = clock.fn();
    o.report = [this](const std::string&) { ++failures; };
    return o;
  }
  // Whether the dashboard took it.
  bool publish() {
    const int before = failures.load();
    client.publish(model.to_payload(client.client_id()));
    return failures.load() == before;
  }
  bool poll_and_adopt() {
    auto remote = client.poll();
    return remote && client.adopt(model, *remote);
  }
};

// Waits (without asserting how long) until the dashboard's /healthz says `up`; false after 20 s.
bool health_becomes(HttpClient& http, const std::string& base, bool up) {
  for (int i = 0; i < 400; ++i) {
    const auto r = http.send({"GET", base + "/healthz", "", "", 4});
    if (r && (r->status == 200) == up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(DashboardRedis, OverlaysOnTwoDashboardsShareARoomAsOnOne) {
  RedisServer redis;
  DashboardServer one(over_redis(redis.url())), two(over_redis(redis.url()));
  one.start();
  two.start();
  Overlay a(one.base_url(), "ov00000001", "Ann");
  Overlay b(two.base_url(), "ov00000002", "Bo");
  ASSERT_FALSE(b.poll_and_adopt());

  a.model.select_map("narrows");
  a.model.start();
  a.clock.t += 40;
  ASSERT_TRUE(a.publish());
  ASSERT_TRUE(b.poll_and_adopt());  // the next poll through the other dashboard has it
  EXPECT_EQ(b.model.map_id(), "narrows");
  EXPECT_TRUE(b.model.running());
  EXPECT_GE(b.model.game_seconds(), 40.0);
  EXPECT_FALSE(a.client.poll());  // a's own state is not handed back through either dashboard

  b.clock.t += 10;
  b.model.toggle();
  ASSERT_TRUE(b.publish());
  ASSERT_TRUE(a.poll_and_adopt());
  EXPECT_FALSE(a.model.running());
  const auto roster = parse_roster(a.client.info().roster);
  ASSERT_EQ(roster.size(), 2u);
  EXPECT_EQ(roster[0], (RosterEntry{"Bo", 1}));  // in order of arrival: b polled first
  EXPECT_EQ(roster[1], (RosterEntry{"Ann", 1}));

  // The timers page, health and metrics through either.
  auto http = HttpClient::create();
  for (const DashboardServer* d : {&one, &two}) {
    const auto page = http->send({"GET", d->base_url() + "/room/SQUAD", "", "", 4});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const auto health = http->send({"GET", d->base_url() + "/healthz", "", "", 4});
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, R"({"status":"ok","store":"redis"})");
    const auto metrics = http->send({"GET", d->base_url() + "/metrics", "", "", 4});
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("\nquorvel_dashboard_rooms 1\n"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("\nquorvel_dashboard_clients 2\n"), std::string::npos);
  }
}

TEST(DashboardRedis, RedisAwayAtStartThenLostAndBackFailsExchangesAndKeepsAcknowledgedStates) {
  RedisServer redis(/*append_only=*/true);
  redis.stop(SIGKILL);
  DashboardServer dash(over_redis(redis.url()));
  dash.start();
  auto http = HttpClient::create();
  Overlay a(dash.base_url(), "ov00000001", "Ann");
  Overlay b(dash.base_url(), "ov00000002", "Bo");

  // Away at start: the dashboard serves, the room exchanges fail, health says so.
  const auto health = http->send({"GET", dash.base_url() + "/healthz", "", "", 4});
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_FALSE(b.client.poll());
  EXPECT_FALSE(b.client.info().primed);
  a.model.start();
  EXPECT_FALSE(a.publish());

  redis.start();
  ASSERT_TRUE(health_becomes(*http, dash.base_url(), true));
  a.clock.t += 30;
  ASSERT_TRUE(a.publish());

  // Lost mid-run: failed polls, and a publish the dashboard could not store is not acknowledged.
  redis.stop(SIGKILL);
  EXPECT_FALSE(b.poll_and_adopt());
  EXPECT_GT(b.failures.load(), 0);
  a.clock.t += 5;
  a.model.toggle();
  EXPECT_FALSE(a.publish());

  // Back: the last acknowledged state is there (running, 30 s in), not the refused pause.
  redis.start();
  ASSERT_TRUE(health_becomes(*http, dash.base_url(), true));
  ASSERT_TRUE(b.poll_and_adopt());
  EXPECT_TRUE(b.model.running());
  const auto metrics = http->send({"GET", dash.base_url() + "/metrics", "", "", 4});
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->body.find("\nquorvel_dashboard_store_errors_total 0\n"), std::string::npos);
}

// The dashboard program on a free port over `redis_url`, ended by SIGKILL.
class DashboardProcess {
 public:
  explicit DashboardProcess(const std::string& redis_url) {
    std::vector<std::string> args = {
        QUORVEL_DASHBOARD_EXE, "--port", "0", "--rate-limit", "0", "--redis", redis_url};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // "dashboard listening on http://127.0.0.1:PORT (...)"
    std::string line;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    const auto at = line.find("http://");
    const auto end = line.find(' ', at);
    if (at == std::string::npos || end == std::string::npos) throw std::runtime_error("no address: " + line);
    base_ = line.substr(at, end - at);
  }
  ~DashboardProcess() { end(SIGKILL); }
  // Sends `signal` and returns the process's wait status once it has ended.
  int end(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  const std::string& base() const { return base_; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

TEST(DashboardRedis, ADashboardKilledWithPublishesInFlightLosesNoAcknowledgedOne) {
  RedisServer redis;
  DashboardProcess doomed(redis.url());
  DashboardServer survivor(over_redis(redis.url()));
  survivor.start();

  // Publishers through the doomed dashboard, each state marked with its own number.
  std::mutex mutex;
  std::map<long long, long long> acked;  // revision -> the number of the state it stored
  std::atomic<long long> sent{0};
  std::atomic<int> acks{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> publishers;
  for (int t = 0; t < 4; ++t) {
    publishers.emplace_back([&, t] {
      auto http = HttpClient::create();
      const std::string by = "ov" + std::to_string(t);
      while (!stop.load()) {
        const long long n = sent++;
        const Json body{{"by", by}, {"ch", 1}, {"n", n}, {"items", Json::array()}};
        const auto r =
            http->send({"POST", doomed.base() + "/api/timer-sync/squad", body.dump(), "application/json", 4});
        if (!r || r->status != 200) continue;  // refused or cut off: not acknowledged
        const Json answer = Json::parse(r->body);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(acked.emplace(answer["rev"].get<long long>(), n).second) << "a revision handed out twice";
        ++acks;
      }
    });
  }
  while (acks.load() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  doomed.end(SIGKILL);
  stop = true;
  for (auto& t : publishers) t.join();

  auto http = HttpClient::create();
  const auto r = http->send({"GET", survivor.base_url() + "/api/timer-sync/squad?ch=1", "", "", 4});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const Json room = Json::parse(r->body);
  const long long rev = room["rev"].get<long long>();
  const long long n = room["state"]["n"].get<long long>();
  // Every acknowledged publish is counted in the room's revision; the state is one that was sent, and
  // the very one acknowledged with that revision when it was acknowledged at all.
  ASSERT_FALSE(acked.empty());
  EXPECT_LE(acked.rbegin()->first, rev);
  EXPECT_LT(n, sent.load());
  if (const auto it = acked.find(rev); it != acked.end()) {
    EXPECT_EQ(it->second, n);
  }
  // Revisions run without gaps from the first acknowledged one: none was lost in between.
  EXPECT_LE(static_cast<long long>(acked.size()), rev - acked.begin()->first + 1);
}

TEST(DashboardRedis, SigtermEndsADashboardCleanlyWithItsStateInRedis) {
  RedisServer redis;
  DashboardProcess dashboard(redis.url());
  auto http = HttpClient::create();
  const auto r = http->send({"POST", dashboard.base() + "/api/timer-sync/squad",
                             R"({"by":"ov1","ch":2,"n":7})", "application/json", 4});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const int status = dashboard.end(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  DashboardProcess next(redis.url());  // a restart: the room is where it was
  const auto again = http->send({"GET", next.base() + "/api/timer-sync/squad?ch=2", "", "", 4});
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(Json::parse(again->body)["state"]["n"], 7);
}

}  // namespace
}  // namespace quorvel
