#pragma once
// The hourly check of the release the dashboard serves, the "update" text it leaves for the frame loop,
// and the download link the right-click menu opens.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "settings/config.h"
#include "sync/http.h"

namespace quorvel {

inline constexpr double VERSION_CHECK_EVERY = 3600.0;
inline constexpr double VERSION_TIMEOUT = 6.0;

// Whether latest is worth announcing to a player running current: both non-empty once trimmed, neither a
// development build ("dev..."), and different. Versions are opaque texts, never ordered.
bool is_outdated(std::string_view current, std::string_view latest);

// Receives each new "update" text from the checking thread: the served version, or empty when the
// program is current. The frame loop's record keeps it under its own lock.
using UpdateSink = std::function<void(std::string)>;
// Receives why an answer that did arrive was refused, for the error log. A dead network is not reported:
// it is the player's, and the next check an hour later is all there is to do about it.
using RefusalSink = std::function<void(const std::string&)>;

// The longest served version taken, and the characters it may hold: the status line and the menu show
// it, so a text that could pass for a link, a path or a sentence is refused.
inline constexpr std::size_t MAX_VERSION_CHARS = 32;
bool is_version_name(std::string_view text);

// One check against base: the new "update" text, or nothing when the check failed (the last answer then
// stands). The answer must be a JSON object (or an empty JSON value) whose "version" is absent, null, or
// a version name as text or a number; any other answer is refused, and why is put in `refused`.
std::optional<std::string> check_version(HttpClient& http, std::string_view base, std::string_view current,
                                         double timeout = VERSION_TIMEOUT, std::string* refused = nullptr);

// The "version-check" thread: checks at once, then every `every` seconds, until the object is destroyed.
class VersionCheck {
 public:
  VersionCheck(std::string base, std::string current, UpdateSink update, double every,
               std::shared_ptr<HttpClient> http, RefusalSink refusal = {});
  ~VersionCheck();
  VersionCheck(const VersionCheck&) = delete;
  VersionCheck& operator=(const VersionCheck&) = delete;
  // Number of checks finished so far (tests).
  int checks() const;
  // Blocks until at least n checks have finished (tests).
  void wait_for_checks(int n) const;
  // Quitting: cancels a check in flight and waits up to `secs` for the thread to end. False when it is
  // still inside the network; the process may then end without destroying this object.
  bool stop(double secs);

 private:
  void run();

  const std::string base_;
  const std::string current_;
  const UpdateSink update_;
  const RefusalSink refusal_;
  const double every_;
  const std::shared_ptr<HttpClient> http_;
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  bool stop_ = false;
  bool ended_ = false;  // the thread has left its loop
  int checks_ = 0;
  std::thread thread_;
};

// Starts the check, or returns nothing without starting one when base (trailing "/" removed) is empty or
// current is a development build. `http` is the platform's client when empty. Whatever `update` and
// `refusal` write to must outlive the returned object, whose destructor stops and joins the thread.
std::unique_ptr<VersionCheck> start_version_check(std::string_view base, std::string_view current,
                                                  UpdateSink update, double every = VERSION_CHECK_EVERY,
                                                  std::shared_ptr<HttpClient> http = {},
                                                  RefusalSink refusal = {});

// The download address for cfg: the dashboard address with trailing "/" removed, "/api/overlay/download"
// and, when the trimmed room is set, "?room=" and the room percent-encoded. Nothing when the address is
// empty or is not an http or https address.
std::optional<std::string> download_url(const Settings& cfg);

// Opens download_url(cfg) in the system's browser; does nothing without one. Failures are ignored.
using BrowserFn = std::function<bool(const std::string& url)>;
void open_update(const Settings& cfg, const BrowserFn& open);
void open_update(const Settings& cfg);

}  // namespace quorvel
