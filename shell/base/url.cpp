#include "shell/base/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessel {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

// Only http, https, ws and wss count as hierarchical: they must have a host, and an empty path
// becomes "/".
bool hierarchical(std::string_view scheme) { return default_port(scheme) != -1; }

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  Url url;
  auto colon = text.find(':');
  // A leading ':', or no ':' at all, means there is no scheme.
  if (colon == std::string_view::npos || colon == 0) return fail("relative URL without a base");
  auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return fail("relative URL without a base");
  url.scheme = lower(scheme);
  auto rest = text.substr(colon + 1);

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto end = rest.find('/');
    auto authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // Any user info is dropped, since rfind keeps only what follows the last '@'.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority, port;
    // A bracketed IPv6 address keeps its brackets in host, and only a ':' may follow the ']'.
    if (authority.starts_with('[')) {
      auto close = authority.find(']');
      if (close == std::string_view::npos) return fail("invalid IPv6 address");
      host = authority.substr(0, close + 1);
      auto after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return fail("invalid port number");
        port = after.substr(1);
      }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
    if (host.empty() && hierarchical(url.scheme)) return fail("empty host");
    if (std::ranges::any_of(host, [](unsigned char c) {
          return c <= ' ' || c == '%' || c == '\\' || c == '<' || c == '>';
        }))
      return fail("invalid domain character");
    url.host = lower(host);
    if (!port.empty()) {
      int value = 0;
      auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec != std::errc{} || p != port.data() + port.size() || value < 0 || value > 65535)
        return fail("invalid port number");
      url.port = value == default_port(url.scheme) ? -1 : value;
    }
  } else if (hierarchical(url.scheme)) {
    return fail("empty host");
  }
  url.path = rest;
  if (url.path.empty() && hierarchical(url.scheme)) url.path = "/";
  return url;
}

std::string Url::str() const {
  std::string out = scheme + ":";
  if (!host.empty() || hierarchical(scheme)) out += "//" + host;
  if (port != -1) out += ":" + std::to_string(port);
  out += path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

int Url::effective_port() const { return port != -1 ? port : default_port(scheme); }

bool Url::same_origin(const Url& other) const {
  return scheme == other.scheme && host == other.host && effective_port() == other.effective_port();
}

}  // namespace tessel
