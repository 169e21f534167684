#pragma once
// A private redis-server for a test: on a free loopback port, its files in a scratch directory, ended
// with the test (and with the test process, should that die first). It can be killed and started again on
// the same port and files, as a Redis that is lost and comes back. With append_only every write is on disk
// before Redis answers it, so what it acknowledged survives a kill.

#include <hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quorvel::test_support {

class RedisServer {
 public:
  // With a `password`, Redis refuses every command of a connection that has not given it.
  explicit RedisServer(bool append_only = false, std::string password = "")
      : append_only_(append_only), password_(std::move(password)), port_(free_port()) {
    start();
  }
  ~RedisServer() { stop(SIGKILL); }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  bool running() const { return pid_ > 0; }

  // Starts it and waits until it answers; throws when it does not within 20 s.
  void start() {
    if (pid_ > 0) return;
    const std::string port = std::to_string(port_), dir = dir_.path().string();
    std::vector<std::string> args = {"redis-server",
                                     "--port",
                                     port,
                                     "--bind",
                                     "127.0.0.1",
                                     "--dir",
                                     dir,
                                     "--save",
                                     "",
                                     "--appendonly",
                                     append_only_ ? "yes" : "no",
                                     "--appendfsync",
                                     "always",
                                     "--logfile",
                                     dir + "/redis.log"};
    if (!password_.empty()) args.insert(args.end(), {"--requirepass", password_});
    std::vector<char*> argv;  // made before fork: the child only calls exec
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 2000; ++i) {
      if (answers()) return;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("redis-server did not start (is it installed? scripts/install-deps.sh)");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("redis-server did not answer within 20 s");
  }

  // Ends it with `signal` (SIGKILL: lost at once, as a crash) and waits for the end.
  void stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  bool answers() const {
    const timeval timeout{1, 0};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, timeout);
    bool ok = false;
    if (c != nullptr && c->err == 0) {
      auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
      // A server that wants a password answers with its refusal, which is an answer too.
      ok = r != nullptr &&
           (r->type == REDIS_REPLY_STATUS || (!password_.empty() && r->type == REDIS_REPLY_ERROR));
      if (r != nullptr) freeReplyObject(r);
    }
    if (c != nullptr) redisFree(c);
    return ok;
  }

 private:
  // A port nobody listens on now (the kernel's choice for a socket bound to port 0).
  static int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (fd >= 0) close(fd);
      throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(addr.sin_port);
  }

  TempDir dir_;
  bool append_only_;
  std::string password_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace quorvel::test_support
