/*
 * Decides what counts as the front end: scheme_of and is_web read an address's scheme by hand, and
 * FrontEnd compares parsed addresses by origin, with made also accepting blob addresses and
 * whatever the front end's documents asked for.
 */
#include "shell/host/front_end.hpp"

#include <cctype>

namespace tessel::host {

std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  // There is no scheme without a leading letter before the first colon: ":x", "x" and "1a:b" all
  // give empty.
  if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(u));
  }
  return scheme;
}

bool is_web(std::string_view uri) {
  const auto scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https";
}

std::string FrontEnd::origin() const {
  return url_.scheme + "://" + url_.host + ":" + std::to_string(url_.effective_port());
}

bool FrontEnd::is(std::string_view uri) const {
  auto url = Url::parse(uri);
  return url && url->same_origin(url_);
}

bool FrontEnd::made(std::string_view uri, std::string_view referer) const {
  // A blob's address holds the origin that made it.
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  return is(uri) || asked(referer);
}

}  // namespace tessel::host
