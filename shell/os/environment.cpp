#include "shell/os/environment.hpp"

#include <unistd.h>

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
  if (!kept) kept = environment_now();
}

std::vector<std::string> start_environment() {
  std::lock_guard guard(kept_lock);
  return kept ? *kept : environment_now();
}

}  // namespace tessel
