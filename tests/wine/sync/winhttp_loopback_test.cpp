// HttpClient on WinHTTP against a one-connection-at-a-time Winsock server on 127.0.0.1: statuses and
// bodies arrive, the POST body and its content type reach the server, a server slower than the time-out
// and a closed port give nothing, and only http and https addresses are tried.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sync/http.h"
#include "sync/sync_client.h"

namespace quorvel {
namespace {

struct WinsockInit {
  WinsockInit() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockInit() { WSACleanup(); }
};

// Answers every connection with `reply(request_text)` and closes it.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<std::string(const std::string&)> reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    closesocket(listener_);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string last_request() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void serve() {
    while (!stop_) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buf[4096];
      // Reads the head, then as much body as Content-Length announces.
      for (;;) {
        const int n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
        const auto head_end = request.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        std::size_t length = 0;
        const auto at = request.find("Content-Length: ");
        if (at != std::string::npos && at < head_end) length = std::stoul(request.substr(at + 16));
        if (request.size() >= head_end + 4 + length) break;
      }
      {
        std::lock_guard lock(mutex_);
        last_ = request;
      }
      const std::string answer = reply_(request);
      send(client, answer.data(), static_cast<int>(answer.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  std::function<std::string(const std::string&)> reply_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string last_;
};

std::string http_answer(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(WinHttp, StatusAndBodyOfGetAndPost) {
  WinsockInit winsock;
  LoopbackServer server([](const std::string& req) {
    return req.starts_with("POST") ? http_answer(500, "{\"e\":1}") : http_answer(200, "{\"rev\":3}");
  });
  auto http = HttpClient::create();
  auto got = http->send({"GET", server.base() + "/api/timer-sync/squad?by=ov1&name=A+B&ch=1", "", "", 4});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "{\"rev\":3}");
  EXPECT_NE(server.last_request().find("GET /api/timer-sync/squad?by=ov1&name=A+B&ch=1 HTTP/1.1"),
            std::string::npos);

  got = http->send(
      {"POST", server.base() + "/api/timer-sync/squad", "{\"by\":\"ov1\"}", "application/json", 4});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 500);
  const std::string req = server.last_request();
  EXPECT_NE(req.find("Content-Type: application/json"), std::string::npos) << req;
  EXPECT_NE(req.find("{\"by\":\"ov1\"}"), std::string::npos) << req;
}

TEST(WinHttp, SlowServersClosedPortsAndOtherSchemesGiveNothing) {
  WinsockInit winsock;
  LoopbackServer slow([](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return http_answer(200, "{}");
  });
  auto http = HttpClient::create();
  EXPECT_FALSE(http->send({"GET", slow.base() + "/x", "", "", 0.5}));

  int closed_port = 0;
  {
    LoopbackServer gone([](const std::string&) { return http_answer(200, "{}"); });
    closed_port = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
  }
  EXPECT_FALSE(http->send({"GET", "http://127.0.0.1:" + std::to_string(closed_port) + "/x", "", "", 2}));
  EXPECT_FALSE(http->send({"GET", "file:///C:/windows/win.ini", "", "", 2}));
}

TEST(WinHttp, SyncClientPollsThroughIt) {
  WinsockInit winsock;
  LoopbackServer server([](const std::string&) {
    return http_answer(
        200,
        R"({"channel":2,"rev":5,"peers":3,"state":{"by":"ov9","map":"pit","running":true,"elapsed":10},"by":"ov9","at":1000,"now":3000})");
  });
  SyncClient client(server.base() + "/", "SQUAD", "ov00000001", "Ann");
  const auto remote = client.poll();
  ASSERT_TRUE(remote);
  EXPECT_GE(remote->age, 2.0);
  const SyncInfo info = client.info();
  EXPECT_EQ(info.channel, 2);
  EXPECT_EQ(info.peers, 3);
  EXPECT_TRUE(info.live);
}

}  // namespace
}  // namespace quorvel
