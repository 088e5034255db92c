// The event module: a page listens for events by name, and emits them to every page that
// listens or to one web view's. The listeners are the core's, kept per web view.
#include "shell/modules/modules.hpp"
#include "shell/modules/operation.hpp"

namespace tessel {
namespace {

InvokeResult listen(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(event, args.text("event"));
  TRY_ARG(handler, args.integer("handler"));
  host.listeners.add(call.webview_label, *event, *handler);
  return args.value("handler");  // as the page sent it
}

InvokeResult unlisten(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(event, args.text("event"));
  const Json id = args.value("eventId");
  if (id.is_number_integer()) host.listeners.remove(call.webview_label, *event, id.get<std::int64_t>());
  return Json(nullptr);
}

InvokeResult emit(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(event, args.text("event"));
  if (auto st = host.emit(std::nullopt, *event, args.value("payload")); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

InvokeResult emit_to(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(event, args.text("event"));
  const Json target = args.value("target");
  const Json label = target.is_object() ? target.value("label", Json()) : target;
  if (!label.is_string()) return args.invalid("expected the text member `target` (or `target.label`)");
  if (auto st = host.emit(label.get<std::string>(), *event, args.value("payload")); !st)
    return std::unexpected(st.error());
  return Json(nullptr);
}

constexpr Operation OPERATIONS[] = {
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit},
    {"emit_to", emit_to},
};

}  // namespace

constinit const Module EVENT_MODULE{.name = "event", .operations = OPERATIONS};

}  // namespace tessel
