/*
 * Keeps a snapshot of the process environment, taken once under a mutex. start_environment and
 * start_variable read that snapshot when there is one and otherwise fall back to the live
 * environment.
 */
#include "shell/os/environment.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace tessel {
namespace {

std::mutex kept_lock;
std::optional<std::vector<std::string>> kept;

std::vector<std::string> environment_now() {
  std::vector<std::string> out;
  for (char** p = environ; p && *p; ++p) out.emplace_back(*p);
  return out;
}

}  // namespace

void keep_start_environment() {
  std::lock_guard guard(kept_lock);
  // Later calls leave the first snapshot as it is.
  if (!kept) kept = environment_now();
}

std::vector<std::string> start_environment() {
  std::lock_guard guard(kept_lock);
  return kept ? *kept : environment_now();
}

std::optional<std::string> start_variable(std::string_view name) {
  {
    std::lock_guard guard(kept_lock);
    if (kept) {
      // The name must be followed directly by '=', so "PATH" does not match "PATHX=…".
      for (std::string_view entry : *kept)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
          return std::string(entry.substr(name.size() + 1));
      // With a snapshot kept, a name missing from it is unset, and the live environment is not
      // consulted.
      return std::nullopt;
    }
  }
  // The live environment is read only when no snapshot exists.
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace tessel
