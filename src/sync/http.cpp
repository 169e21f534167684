// Address handling shared by both HTTP back-ends.

#include "sync/http.h"

#include <charconv>

#include "base/text.h"

namespace quorvel {
namespace {

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string encode(std::string_view text, std::string_view keep, bool plus_for_blank) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || (c < 0x80 && keep.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else if (plus_for_blank && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view keep) {
  return encode(text, keep, false);
}

std::string form_encode(std::string_view text) {
  return encode(text, "-._~", true);
}

std::optional<UrlParts> parse_url(std::string_view url) {
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  UrlParts parts;
  const std::string lower = to_lower_ascii(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  if (lower.starts_with("https://")) {
    parts.https = true;
    url.remove_prefix(8);
  } else if (lower.starts_with("http://")) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const std::size_t end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view{} : url.substr(end);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view port_text;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    parts.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = authority.find(':');
    parts.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return std::nullopt;
    }
    if (parts.host.empty()) return std::nullopt;
  }
  parts.port = parts.https ? 443 : 80;
  if (!port_text.empty()) {
    int port = 0;
    const auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc{} || ptr != port_text.data() + port_text.size() || port < 1 || port > 65535) {
      return std::nullopt;
    }
    parts.port = port;
  }
  // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for "/" + std::string(rest).
  parts.target.clear();
  if (rest.empty() || rest.front() == '?') parts.target.push_back('/');
  parts.target.append(rest);
  return parts;
}

}  // namespace quorvel
