/*
 * Decides whether a view's page keeps the application's rights, by comparing the server generation
 * it was committed under with a cached owner answer. It also times reload retries after a load
 * error, per view, and makes and recognises control links that carry a key random for each run.
 */
#include "shell/core/frontend.hpp"

#include "shell/base/text.hpp"
#include "shell/core/backend.hpp"

namespace tessel {

void FrontendTrust::committed(const std::string& view, std::optional<std::uint64_t> generation) {
  // With no generation the entry is erased, so the view then counts as generation 0.
  if (generation) trusted_.insert_or_assign(view, *generation);
  else trusted_.erase(view);
}

bool FrontendTrust::still_own(const std::string& view, const std::function<FrontendOwner()>& owner) {
  // A view with no page committed under a server counts as generation 0, which only an
  // application that runs no server of its own (no check installed) ever has.
  auto it = trusted_.find(view);
  const std::uint64_t generation = it == trusted_.end() ? 0 : it->second;
  const auto now = std::chrono::steady_clock::now();
  // The cached answer is shared by all views: calls at 0, 100 and 260 ms ask owner() only at 0 and
  // 260 ms.
  if (!owner_ || now - checked_ >= OWNER_RECHECK) {
    owner_ = owner();
    checked_ = now;
  }
  return owner_->own_server && owner_->generation == generation;
}

// Dropping the cache makes the next still_own ask owner() again.
void FrontendTrust::server_gone() {
  trusted_.clear();
  owner_.reset();
}

std::optional<std::chrono::milliseconds> LoadRetries::after_error(const std::string& view) {
  const auto now = std::chrono::steady_clock::now();
  // An error at 0 ms gives 500 ms, and so does one at 7900 ms; one at 8100 ms gives none and
  // clears the entry, so a later error starts a new period.
  auto [it, first] = first_error_.try_emplace(view, now);
  if (!first && now - it->second >= RETRY_FOR) {
    first_error_.erase(it);
    return std::nullopt;
  }
  return RETRY_EVERY;
}

ControlLinks::ControlLinks() : key_(random_hex(32)) {}

std::string ControlLinks::link(std::string_view name) const {
  return std::string(CONTROL_SCHEME) + ":" + std::string(name) + "?" + key_;
}

std::optional<std::string> ControlLinks::name_of(std::string_view link) const {
  const std::string prefix = std::string(CONTROL_SCHEME) + ":";
  if (!link.starts_with(prefix)) return std::nullopt;
  link.remove_prefix(prefix.size());
  auto question = link.find('?');
  // Everything after the first '?' must equal the key exactly, so a name never holds a '?'.
  if (question == std::string_view::npos || link.substr(question + 1) != key_) return std::nullopt;
  return std::string(link.substr(0, question));
}

}  // namespace tessel
