#include "shell/core/page_protocol.hpp"

#include "shell/core/bridge_script.hpp"

namespace tessel {
namespace {

Result<std::string> string_member(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string())
    return fail(std::string("expected the text member `") + key + "`");
  return args[key].get<std::string>();
}

}  // namespace

std::unexpected<std::string> invalid_args(const Invoke& call, const std::string& why) {
  return std::unexpected("invalid args for `" + call.command + "`: " + why);
}

std::string bridge_script_for(const Url& frontend) {
  std::string origin = frontend.scheme + "://" + frontend.host;
  if (frontend.port != -1) origin += ":" + std::to_string(frontend.port);
  return "if (location.origin === " + Json(origin).dump() + ") " + BRIDGE_SCRIPT;
}

std::string dispatch_script(std::string_view event, const Json& payload) {
  // The engine runs it in the top frame; the app's own frames inside it have listeners too. A
  // frame of another origin has no bridge, and reaching into it throws.
  return "(function deliver(w) { try { w.__TESSEL__ && w.__TESSEL__.__dispatch(" + Json(std::string(event)).dump() +
         "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) +
         "); } catch (_) {} for (let i = 0; i < w.frames.length; i++) deliver(w.frames[i]); })(window)";
}

void EventListeners::add(const std::string& view, std::string event, std::int64_t id) {
  by_view_[view].emplace(std::move(event), id);
}

void EventListeners::remove(const std::string& view, const std::string& event, std::int64_t id) {
  auto found = by_view_.find(view);
  if (found == by_view_.end()) return;
  auto [first, last] = found->second.equal_range(event);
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

std::optional<InvokeResult> event_operation(const Invoke& call, EventListeners& listeners, const Emit& emit,
                                            const EmitTo& emit_to) {
  const bool listen = call.command == module_key("event", "listen");
  const bool unlisten = call.command == module_key("event", "unlisten");
  const bool emitting = call.command == module_key("event", "emit");
  const bool emitting_to = call.command == module_key("event", "emit_to");
  if (!listen && !unlisten && !emitting && !emitting_to) return std::nullopt;
  auto event = string_member(call.args, "event");
  if (!event) return invalid_args(call, event.error());

  if (listen) {
    if (!call.args.contains("handler") || !call.args["handler"].is_number_integer())
      return invalid_args(call, "expected the integer member `handler`");
    listeners.add(call.webview_label, *event, call.args["handler"].get<std::int64_t>());
    return call.args["handler"];
  }
  if (unlisten) {
    const Json& id = call.args.value("eventId", Json());
    if (id.is_number_integer()) listeners.remove(call.webview_label, *event, id.get<std::int64_t>());
    return Json(nullptr);
  }
  if (emitting_to) {
    const Json& target = call.args.value("target", Json());
    const Json& label = target.is_object() ? target.value("label", Json()) : target;
    if (!label.is_string()) return invalid_args(call, "expected the text member `target` (or `target.label`)");
    if (auto st = emit_to(label.get<std::string>(), *event, call.args.value("payload", Json())); !st)
      return std::unexpected(st.error());
    return Json(nullptr);
  }
  if (auto st = emit(*event, call.args.value("payload", Json())); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

}  // namespace tessel
