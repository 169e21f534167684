// The sync client against a test server that misbehaves: refused connections, failure statuses, answers
// slower than the time-out, bodies that are not JSON, revisions going backwards and overlapping polls
// answered out of order. The client never crashes, never goes back to an older state, and the room shows
// as stale once 6 s have passed without a success.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/status_line.h"
#include "support/fake_clock.h"
#include "sync/room_workers.h"
#include "sync/sync_client.h"

namespace quorvel {
namespace {

using test_support::FakeClock;

// A loopback server whose every GET and POST on the room path is answered by `handler`.
class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    server_.Get(R"(/api/timer-sync/.*)",
                [this](const httplib::Request& q, httplib::Response& r) { handler_(q, r); });
    server_.Post(R"(/api/timer-sync/.*)",
                 [this](const httplib::Request& q, httplib::Response& r) { handler_(q, r); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

Json stopped_state(double elapsed) {
  return Json{{"by", "ov9"},    {"map", "pit"},       {"running", false},
              {"ended", false}, {"elapsed", elapsed}, {"items", Json::array()}};
}

void answer(httplib::Response& res, const Json& body) {
  res.set_content(body.dump(), "application/json");
}

struct Overlay {
  FakeClock clock;
  TimerModel model{"pit", clock.fn()};
  SyncClient client;
  explicit Overlay(const std::string& base, double timeout = SYNC_TIMEOUT)
      : client(base, "SQUAD", "ov1", "Ann", 1, options(timeout)) {}
  SyncOptions options(double timeout) {
    SyncOptions o;
    o.wall = clock.fn();
    o.timeout = timeout;
    return o;
  }
};

TEST(FaultInjection, ARefusedConnectionIsSilentAndTheRoomGoesStale) {
  // A port that was free a moment ago and has nothing listening on it: connections are refused.
  int closed_port = 0;
  {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    closed_port = ntohs(addr.sin_port);
    ::close(sock);
  }
  Overlay o("http://127.0.0.1:" + std::to_string(closed_port));
  EXPECT_FALSE(o.client.poll());
  o.client.publish(o.model.to_payload("ov1"));
  const SyncInfo info = o.client.info();
  EXPECT_FALSE(info.live);
  EXPECT_FALSE(info.primed);
  StatusInputs in;
  in.room_enabled = info.enabled;
  in.room_live = info.live;
  const StatusLine status = status_line(DEFAULT_SETTINGS(), in);
  EXPECT_TRUE(status.fault);
  EXPECT_EQ(status.text.rfind("room \u2026", 0), 0u) << status.text;
}

TEST(FaultInjection, FailureStatusesAndBadBodiesChangeNothing) {
  std::atomic<int> mode{0};
  TestServer server([&](const httplib::Request&, httplib::Response& res) {
    switch (mode.load()) {
      case 0:
        return answer(
            res, {{"channel", 1}, {"rev", 4}, {"peers", 2}, {"state", stopped_state(40)}, {"by", "ov9"}});
      case 1:
        res.status = 500;
        return answer(res, {{"channel", 3}, {"rev", 9}, {"state", stopped_state(90)}});
      case 2:
        return res.set_content("<html>busy</html>", "text/html");
      case 3:
        return res.set_content("[1,2,3]", "application/json");
      default:
        res.status = 503;
        return;
    }
  });
  Overlay o(server.base());
  auto first = o.client.poll();
  ASSERT_TRUE(first);
  o.client.adopt(o.model, *first);
  const double ok_at = o.clock.t;
  for (int m = 1; m <= 4; ++m) {
    mode = m;
    o.clock.t += 1.5;
    EXPECT_FALSE(o.client.poll()) << "mode " << m;
    o.client.publish(o.model.to_payload("ov1"));
    const SyncInfo info = o.client.info();
    EXPECT_EQ(info.rev, 4) << "mode " << m;
    EXPECT_EQ(info.channel, 1) << "mode " << m;
    EXPECT_EQ(info.peers, 2) << "mode " << m;
    EXPECT_DOUBLE_EQ(info.last_ok, ok_at) << "mode " << m;
  }
  EXPECT_FALSE(o.client.info().live);  // 6 s after the last success
  EXPECT_DOUBLE_EQ(o.model.game_seconds(), 40);
}

TEST(FaultInjection, AnAnswerSlowerThanTheTimeOutIsDropped) {
  TestServer server([&](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    answer(res, {{"channel", 1}, {"rev", 4}, {"state", stopped_state(40)}, {"by", "ov9"}});
  });
  Overlay o(server.base(), 0.2);
  EXPECT_FALSE(o.client.poll());
  EXPECT_FALSE(o.client.info().primed);
  EXPECT_EQ(o.client.info().rev, 0);
}

TEST(FaultInjection, ARevisionGoingBackwardsIsNeverAdopted) {
  std::atomic<int> rev{6};
  TestServer server([&](const httplib::Request&, httplib::Response& res) {
    const int r = rev.load();
    answer(res, {{"channel", 1}, {"rev", r}, {"state", stopped_state(r * 10.0)}, {"by", "ov9"}});
  });
  Overlay o(server.base());
  RoomWorkers workers(o.client, o.model);
  workers.start_publish();
  workers.wait();
  EXPECT_DOUBLE_EQ(o.model.game_seconds(), 60);
  rev = 5;  // e.g. a server restarted without its memory
  workers.start_publish();
  workers.wait();
  EXPECT_DOUBLE_EQ(o.model.game_seconds(), 60);
  EXPECT_EQ(o.client.info().rev, 6);
}

TEST(FaultInjection, OverlappingPollsAnsweredOutOfOrderLeaveTheNewestState) {
  // The workers start no poll while one is in flight, but a publish's first poll (the client is not yet
  // primed) can overlap it. The first poll is held until the second has been answered: its older state
  // arrives last.
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  bool second_answered = false;
  TestServer server([&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    const int n = ++arrived;
    cv.notify_all();
    if (n == 1) {
      cv.wait_for(lock, std::chrono::seconds(3), [&] { return second_answered; });
      return answer(res, {{"channel", 1}, {"rev", 5}, {"state", stopped_state(50)}, {"by", "ov9"}});
    }
    second_answered = true;
    cv.notify_all();
    answer(res, {{"channel", 1}, {"rev", 6}, {"state", stopped_state(60)}, {"by", "ov9"}});
  });
  Overlay o(server.base());
  RoomWorkers workers(o.client, o.model);
  workers.start_poll();
  {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(3), [&] { return arrived >= 1; });
  }
  workers.start_publish();
  workers.wait();
  EXPECT_DOUBLE_EQ(o.model.game_seconds(), 60);
  EXPECT_EQ(o.client.info().rev, 6);
}

}  // namespace
}  // namespace quorvel
