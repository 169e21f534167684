#include "sync/version_check.h"

#include <chrono>
#include <cmath>

#include "base/text.h"
#include "sync/browser.h"
#include "sync/sync_client.h"
#include "sync/thread_name.h"

namespace quorvel {

bool is_outdated(std::string_view current, std::string_view latest) {
  const std::string a = trim(current);
  const std::string b = trim(latest);
  if (a.empty() || b.empty()) return false;
  if (a.starts_with("dev") || b.starts_with("dev")) return false;
  return a != b;
}

bool is_version_name(std::string_view text) {
  if (text.empty() || text.size() > MAX_VERSION_CHARS) return false;
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         c == '.' || c == '-' || c == '_' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

namespace {

std::optional<std::string> refuse(std::string* refused, std::string why) {
  if (refused) *refused = "version check: " + std::move(why);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_version(HttpClient& http, std::string_view base, std::string_view current,
                                         double timeout, std::string* refused) {
  const std::string root = strip_base(base);
  if (root.empty()) return std::nullopt;
  const auto response = http.send({"GET", root + "/api/overlay/version", "", "", timeout});
  if (!response || response->status < 200 || response->status >= 400) return std::nullopt;
  const Json body = Json::parse(response->body, nullptr, false);
  if (body.is_discarded()) return refuse(refused, "the answer is not JSON");
  // null and other empty values count as an object without members.
  const bool empty_value = body.is_null() ||
                           (body.is_string() && body.get_ref<const std::string&>().empty()) ||
                           (body.is_array() && body.empty());
  if (!body.is_object() && !empty_value) return refuse(refused, "the answer is not a JSON object");

  std::string latest;
  if (body.is_object()) {
    auto it = body.find("version");
    if (it != body.end() && !it->is_null()) {
      if (it->is_string()) {
        latest = trim(it->get_ref<const std::string&>());
      } else if (it->is_number_integer() || (it->is_number_float() && std::isfinite(it->get<double>()))) {
        latest = it->dump();
      } else {
        return refuse(refused, std::string("its \"version\" is a JSON ") + it->type_name() + ", not text");
      }
      // Only the length is logged: the text itself is the server's and may be anything.
      if (!latest.empty() && !is_version_name(latest))
        return refuse(refused,
                      "its \"version\" (" + std::to_string(latest.size()) + " bytes) is not a version name");
    }
  }
  return is_outdated(current, latest) ? latest : std::string();
}

VersionCheck::VersionCheck(std::string base, std::string current, UpdateSink update, double every,
                           std::shared_ptr<HttpClient> http, RefusalSink refusal)
    : base_(std::move(base)),
      current_(std::move(current)),
      update_(std::move(update)),
      refusal_(std::move(refusal)),
      every_(std::isfinite(every) && every > 0 ? every : VERSION_CHECK_EVERY),
      http_(std::move(http)),
      thread_([this] { run(); }) {}

VersionCheck::~VersionCheck() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void VersionCheck::run() {
  set_current_thread_name("version-check");
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    try {
      std::string refused;
      if (auto text = check_version(*http_, base_, current_, VERSION_TIMEOUT, &refused))
        update_(std::move(*text));
      else if (!refused.empty() && refusal_)
        refusal_(refused);
    } catch (...) {
      // A failed check keeps the last answer; the next one comes after the pause.
    }
    lock.lock();
    ++checks_;
    wake_.notify_all();
    wake_.wait_for(lock, std::chrono::duration<double>(every_), [this] { return stop_; });
  }
  ended_ = true;
  wake_.notify_all();
}

bool VersionCheck::stop(double secs) {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  http_->cancel();
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::duration<double>(secs), [this] { return ended_; });
}

int VersionCheck::checks() const {
  std::lock_guard lock(mutex_);
  return checks_;
}

void VersionCheck::wait_for_checks(int n) const {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return checks_ >= n; });
}

std::unique_ptr<VersionCheck> start_version_check(std::string_view base, std::string_view current,
                                                  UpdateSink update, double every,
                                                  std::shared_ptr<HttpClient> http, RefusalSink refusal) {
  std::string root = strip_base(base);
  if (root.empty() || trim(current).starts_with("dev") || !update) return nullptr;
  if (!http) http = HttpClient::create();
  return std::make_unique<VersionCheck>(std::move(root), std::string(current), std::move(update), every,
                                        std::move(http), std::move(refusal));
}

std::optional<std::string> download_url(const Settings& cfg) {
  const std::string base = strip_base(cfg.dashboard_url);
  if (base.empty()) return std::nullopt;
  std::string url = base + "/api/overlay/download";
  const std::string room = trim(cfg.room);
  if (!room.empty()) url += "?room=" + percent_encode(room, "_.-~/");
  // Only a well-formed web address reaches the browser: a settings file naming a program, a file or any
  // other scheme opens nothing.
  if (!parse_url(url)) return std::nullopt;
  return url;
}

void open_update(const Settings& cfg, const BrowserFn& open) {
  const auto url = download_url(cfg);
  if (!url || !open) return;
  try {
    open(*url);
  } catch (...) {
    // Failing to open the browser is not the player's problem.
  }
}

void open_update(const Settings& cfg) {
  open_update(cfg, open_in_browser);
}

}  // namespace quorvel
