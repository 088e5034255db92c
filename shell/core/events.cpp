/*
 * Keeps, for each web-view label, which events its page listens for, and delivers an event by
 * running one dispatch script in each matching window. add, remove and forget change the listeners
 * that deliver_event reads.
 */
#include "shell/core/events.hpp"

#include "shell/core/page_protocol.hpp"

namespace tessel {

void EventListeners::add(const std::string& view, std::string event, std::int64_t id) {
  // A multimap keeps repeats, so the same event and id added twice are stored twice.
  by_view_[view].emplace(std::move(event), id);
}

void EventListeners::remove(const std::string& view, const std::string& event, std::int64_t id) {
  auto found = by_view_.find(view);
  if (found == by_view_.end()) return;
  auto [first, last] = found->second.equal_range(event);
  // Only the first entry with a matching id is erased.
  for (auto l = first; l != last; ++l)
    if (l->second == id) {
      found->second.erase(l);
      return;
    }
}

void EventListeners::forget(const std::string& view) { by_view_.erase(view); }

std::vector<std::string> EventListeners::listening(const std::string& event) const {
  std::vector<std::string> views;
  for (const auto& [view, events] : by_view_)
    if (events.contains(event)) views.push_back(view);
  return views;
}

void deliver_event(Backend& backend, const WindowRegistry& windows, const EventListeners& listeners,
                   const std::optional<std::string>& target, std::string_view event, const Json& payload) {
  std::optional<std::string> script;  // written once, and only when someone listens
  for (const auto& label : listeners.listening(std::string(event))) {
    if (target && *target != label) continue;
    auto window = windows.find(label);
    // A label that still has listeners but no window is skipped.
    if (!window) continue;
    if (!script) script = dispatch_script(event, payload);
    backend.run_script(*window, *script);
  }
}

}  // namespace tessel
