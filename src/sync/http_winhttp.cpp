// HttpClient for Windows on WinHTTP: the system's proxy settings, HTTPS checked against the system's
// certificate store, and one time-out covering resolving, connecting, sending and receiving.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/utf16.h"
#include "sync/http.h"

namespace quorvel {
namespace {

// Scoped owner of one WinHTTP handle (session, connection or request).
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient() {
    // The automatic proxy type (Windows 8.1 and later) follows the system's settings, WPAD included;
    // older systems and Wine fall back to the configured default proxy.
    HINTERNET session = WinHttpOpen(L"QuorvelTimers", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) {
      session = WinHttpOpen(L"QuorvelTimers", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    }
    session_ = std::make_unique<InternetHandle>(session);
  }

  std::optional<HttpResponse> send(const HttpRequest& request) override {
    if (!*session_) return std::nullopt;
    const auto parts = parse_url(request.url);
    if (!parts || (request.method != "GET" && request.method != "POST")) return std::nullopt;
    const double secs = std::isfinite(request.timeout) ? std::clamp(request.timeout, 0.001, 600.0) : 4.0;
    const int ms = static_cast<int>(secs * 1000);

    InternetHandle connection(WinHttpConnect(session_->get(), widen(parts->host).c_str(),
                                             static_cast<INTERNET_PORT>(parts->port), 0));
    if (!connection) return std::nullopt;
    const std::wstring method = widen(request.method);
    const std::wstring target = widen(parts->target);
    InternetHandle req(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          parts->https ? WINHTTP_FLAG_SECURE : 0));
    if (!req) return std::nullopt;
    if (!WinHttpSetTimeouts(req.get(), ms, ms, ms, ms)) return std::nullopt;
    // Waiting for the response headers has a time-out of its own (90 s unless set).
    DWORD wait_ms = static_cast<DWORD>(ms);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait_ms, sizeof wait_ms);
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);

    std::wstring headers;
    if (request.method == "POST" && !request.content_type.empty()) {
      headers = L"Content-Type: " + widen(request.content_type) + L"\r\n";
    }
    const bool has_body = request.method == "POST";
    const auto body_size = static_cast<DWORD>(has_body ? request.body.size() : 0);
    LPVOID body = has_body && body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L), body, body_size, body_size, 0)) {
      return std::nullopt;
    }
    if (!WinHttpReceiveResponse(req.get(), nullptr)) return std::nullopt;

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return std::nullopt;
    }
    HttpResponse response;
    response.status = static_cast<int>(status);
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(req.get(), &available)) return std::nullopt;
      if (available == 0) break;
      if (response.body.size() + available > MAX_RESPONSE_BYTES) return std::nullopt;
      const std::size_t at = response.body.size();
      response.body.resize(at + available);
      DWORD read = 0;
      if (!WinHttpReadData(req.get(), response.body.data() + at, available, &read)) return std::nullopt;
      response.body.resize(at + read);
      if (read == 0) break;
    }
    return response;
  }

 private:
  std::unique_ptr<InternetHandle> session_;
};

}  // namespace

std::shared_ptr<HttpClient> HttpClient::create() {
  return std::make_shared<WinHttpClient>();
}

}  // namespace quorvel
