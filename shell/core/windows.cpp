/*
 * Maps each live window label to an id under one mutex, so every call may come from any thread.
 * Ids come from a counter that only grows, so releasing by Window compares the id and a stale
 * handle cannot free a label a later window has taken.
 */
#include "shell/core/windows.hpp"

namespace tessel {

Result<Window> WindowRegistry::reserve(const std::string& label) {
  std::lock_guard lock(mu_);
  // The counter moves only when the label was free, so a refused duplicate uses up no id; e.g.
  // with next_id_ at 4, reserving "a" stores and returns 5.
  auto [it, added] = ids_.try_emplace(label, next_id_ + 1);
  if (!added) return fail("a window with label `" + label + "` already exists");
  return Window{label, ++next_id_};
}

void WindowRegistry::release(const Window& window) {
  std::lock_guard lock(mu_);
  if (auto it = ids_.find(window.label); it != ids_.end() && it->second == window.id) ids_.erase(it);
}

void WindowRegistry::release(std::string_view label) {
  std::lock_guard lock(mu_);
  // Frees whatever window holds the label, whatever its id.
  if (auto it = ids_.find(label); it != ids_.end()) ids_.erase(it);
}

std::optional<Window> WindowRegistry::find(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = ids_.find(label);
  if (it == ids_.end()) return std::nullopt;
  return Window{it->first, it->second};
}

std::vector<Window> WindowRegistry::all() const {
  std::lock_guard lock(mu_);
  std::vector<Window> windows;
  for (const auto& [label, id] : ids_) windows.push_back({label, id});
  return windows;
}

void WindowRegistry::clear() {
  std::lock_guard lock(mu_);
  ids_.clear();
}

}  // namespace tessel
