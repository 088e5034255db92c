#pragma once
// The app's front end as the rules see it: its origin, and who may count as it.
#include <string>
#include <string_view>

#include "shell/base/url.hpp"

namespace tessel::host {

// The scheme of `uri` in lower case, or empty when it has none.
std::string scheme_of(std::string_view uri);
// An http or https address.
bool is_web(std::string_view uri);

class FrontEnd {
 public:
  explicit FrontEnd(Url url) : url_(std::move(url)) {}
  const Url& url() const { return url_; }
  // "scheme://host:port".
  std::string origin() const;
  // An address of the front end's origin.
  bool is(std::string_view uri) const;
  // Asked for by a document of the front end, as the engine states who asked (its Referer): a
  // page can leave that out, but never forge it.
  bool asked(std::string_view referer) const { return is(referer); }
  // That, or an address of the front end's own: its server's, or a blob its pages made.
  bool made(std::string_view uri, std::string_view referer) const;

 private:
  Url url_;
};

}  // namespace tessel::host
