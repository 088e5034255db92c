#pragma once
// One cookie as the shell's cookie query hands it over.
#include <cstdint>
#include <optional>
#include <string>

namespace tessel {

enum class SameSite { Strict, Lax, None };

struct CookieRecord {
  std::string name;
  std::string value;
  std::optional<std::string> domain;  // as the store holds it; may begin with "."
  std::optional<std::string> path;
  std::optional<bool> secure;
  std::optional<bool> http_only;
  std::optional<SameSite> same_site;
  std::optional<std::int64_t> expires;  // Unix seconds; none for a session cookie
  bool operator==(const CookieRecord&) const = default;
};

}  // namespace tessel
