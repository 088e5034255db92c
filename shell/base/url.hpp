#pragma once
// An absolute URL, parsed into the parts that origins and hosts are compared by.
#include <string>
#include <string_view>

#include "shell/base/result.hpp"

namespace tessel {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 keeps its brackets; empty when there is none
  int port = -1;       // -1 when absent or the scheme's default
  std::string path;    // "/" at least for http, https, ws, wss
  std::string query;   // without '?'
  std::string fragment;

  static Result<Url> parse(std::string_view text);
  std::string str() const;
  int effective_port() const;                // the explicit port or the scheme's default
  bool same_origin(const Url& other) const;  // scheme, host and port
  bool operator==(const Url&) const = default;
};

}  // namespace tessel
