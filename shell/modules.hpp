#pragma once
// The built-in modules' operations, carried out by the core over what the backend reports:
// what each page listens for, the resources (images) each page holds, and the replies.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/page_protocol.hpp"
#include "shell/shell.hpp"

namespace tessel {

// Resources a page made, by id, held for the web view whose page made them.
class Resources {
 public:
  std::uint32_t add(const std::string& view, std::shared_ptr<const Image> image);
  // None for an id this view does not hold.
  std::shared_ptr<const Image> image(const std::string& view, std::uint32_t id) const;
  bool close(const std::string& view, std::uint32_t id);
  void forget(const std::string& view);

 private:
  std::map<std::string, std::map<std::uint32_t, std::shared_ptr<const Image>>> by_view_;
  std::uint32_t last_id_ = 0;
};

namespace detail {

// Per web view, on the loop thread: dropped with the page.
struct Pages {
  EventListeners listeners;
  Resources resources;
  void forget(const std::string& view) {
    listeners.forget(view);
    resources.forget(view);
  }
};

// The operation `call.command` for a call the access check let through; nothing for a key no
// module of this shell has. Loop thread.
std::optional<InvokeResult> module_operation(Core& core, const Invoke& call);

// To the web views whose page listens for `event`: all of them, or the one labelled `target`.
// Loop thread.
void deliver_event(Core& core, const std::optional<std::string>& target, std::string_view event,
                   const Json& payload);

}  // namespace detail
}  // namespace tessel
