// The resources module: a page closes what it made by id.
#include "shell/modules/menu_model.hpp"
#include "shell/modules/modules.hpp"

namespace tessel {
namespace {

InvokeResult close_resource(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(rid, args.count("rid"));
  // A tray icon closed is a tray icon gone.
  if (auto tray = page_resource<TrayNode>(host, call, *rid)) host.backend.remove_tray(tray->icon.id);
  if (*rid > UINT32_MAX || !host.resources.close(call.webview_label, static_cast<std::uint32_t>(*rid)))
    return args.invalid("no resource with id " + std::to_string(*rid) + " in this page");
  return Json(nullptr);
}

constexpr Operation OPERATIONS[] = {
    {"close", close_resource},
};

}  // namespace

constinit const Module RESOURCES_MODULE{.name = "resources", .operations = OPERATIONS};

}  // namespace tessel
