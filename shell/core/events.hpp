#pragma once
// Events from the native side to the pages: which page listens for what, and the delivery of
// an event to the web views whose page listens for it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/backend.hpp"

namespace tessel {

// Which page listens for what, by web-view label. A new page, or a view gone, has none.
class EventListeners {
 public:
  void add(const std::string& view, std::string event, std::int64_t id);
  void remove(const std::string& view, const std::string& event, std::int64_t id);
  void forget(const std::string& view);
  // The views whose page listens for `event`.
  std::vector<std::string> listening(const std::string& event) const;

 private:
  std::map<std::string, std::multimap<std::string, std::int64_t>> by_view_;
};

// To the web views whose page listens for `event`: all of them, or only the one labelled
// `target`. Loop thread.
void deliver_event(Backend& backend, const WindowRegistry& windows, const EventListeners& listeners,
                   const std::optional<std::string>& target, std::string_view event, const Json& payload);

}  // namespace tessel
