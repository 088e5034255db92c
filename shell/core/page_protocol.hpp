#pragma once
// The platform-free half of the page bridge: the script a backend injects, the listeners each
// web view's page has registered, and the event module's operations. A backend keeps only the
// transport (its scheme handler, running a script in a view) and its native handles.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/shell.hpp"
#include "shell/base/url.hpp"

namespace tessel {

// A call's argument error: "invalid args for `<key>`: <why>".
std::unexpected<std::string> invalid_args(const Invoke& call, const std::string& why);

// The bridge script for the pages of `frontend`: it defines window.__TESSEL__ only in frames of
// that origin (an engine's own URL patterns may not tell ports apart).
std::string bridge_script_for(const Url& frontend);

// The script that hands one event to the listeners of the page it runs in.
std::string dispatch_script(std::string_view event, const Json& payload);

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

// The event module's operations for a call from the web view `call.webview_label`: listen and
// unlisten change `listeners`; emit goes to every web view through `emit`, emit_to to the one
// labelled `target` (a text, or `{label}`) through `emit_to`. Nothing for any other operation.
using Emit = std::function<Status(std::string_view event, const Json& payload)>;
using EmitTo = std::function<Status(const std::string& target, std::string_view event, const Json& payload)>;
std::optional<InvokeResult> event_operation(const Invoke& call, EventListeners& listeners, const Emit& emit,
                                            const EmitTo& emit_to);

}  // namespace tessel
