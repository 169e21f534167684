#pragma once
// An in-memory HttpClient for tests, benchmarks and fuzzing: records every request and answers from a
// handler (a fixed answer by default).

#include <functional>
#include <mutex>
#include <vector>

#include "sync/http.h"

namespace quorvel::test_support {

class FakeHttp final : public HttpClient {
 public:
  using Handler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

  std::optional<HttpResponse> send(const HttpRequest& request) override {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      handler = handler_;
    }
    if (handler) return handler(request);
    std::lock_guard lock(mutex_);
    return answer_;
  }

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    answer_ = HttpResponse{status, std::move(body)};
  }
  void fail() {
    std::lock_guard lock(mutex_);
    answer_.reset();
  }
  void on_send(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::optional<HttpResponse> answer_;
  Handler handler_;
};

}  // namespace quorvel::test_support
