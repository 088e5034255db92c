// The app module: what the application is, and listeners for its own events.
#include <fstream>

#include "shell/modules/modules.hpp"
#include "shell/modules/operation.hpp"
#include "shell/modules/version.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

InvokeResult name(const ModuleHost& host, const Invoke&) { return Json(host.app.config().package.name); }
InvokeResult version(const ModuleHost& host, const Invoke&) { return Json(host.app.config().package.version.str()); }
InvokeResult identifier(const ModuleHost& host, const Invoke&) { return Json(host.app.config().identifier); }
InvokeResult shell_version(const ModuleHost&, const Invoke&) { return Json(SHELL_VERSION); }
InvokeResult supports_multiple_windows(const ModuleHost&, const Invoke&) { return Json(true); }

// How the program was installed: what a package wrote into its resources ("deb"), else "app" for
// <name>.app/Contents/MacOS/<program>; none when it runs from anywhere else (a build folder).
InvokeResult bundle_type(const ModuleHost& host, const Invoke&) {
  if (auto resources = host.backend.resource_dir()) {
    std::ifstream marker(*resources / "package-type");
    std::string type;
    if (marker >> type && (type == "deb")) return Json(type);
  }
  auto exe = executable_path();
  if (!exe) return Json(nullptr);
  const std::filesystem::path macos = exe->parent_path(), contents = macos.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents" && contents.parent_path().extension() == ".app")
    return Json("app");
  return Json(nullptr);
}

// Listeners for the application's own events; a desktop sends none of them (Android's back
// button is one), and they go with the page like the event module's. `change` adds or removes
// the one that the whole number member `id_key` names.
template <auto change, const char* id_key>
InvokeResult app_listener(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(event, args.text("event"));
  TRY_ARG(id, args.count(id_key));
  (host.listeners.*change)(call.webview_label, "app:" + *event, static_cast<std::int64_t>(*id));
  return Json(nullptr);
}

constexpr char HANDLER[] = "handler", ID[] = "id";

constexpr Operation OPERATIONS[] = {
    {"version", version},
    {"name", name},
    {"identifier", identifier},
    {"bundle_type", bundle_type},
    {"shell_version", shell_version},
    {"register_listener", app_listener<&EventListeners::add, HANDLER>},
    {"remove_listener", app_listener<&EventListeners::remove, ID>},
    {"supports_multiple_windows", supports_multiple_windows},
};

}  // namespace

constinit const Module APP_MODULE{.name = "app", .operations = OPERATIONS};

}  // namespace tessel
