// The web-view module: one web view per window, under the window's label.
#include "shell/modules/modules.hpp"
#include "shell/modules/operation.hpp"

namespace tessel {
namespace {

// Each window has exactly one web view under the same label, so each entry pairs a label with
// itself.
InvokeResult get_all_webviews(const ModuleHost& host, const Invoke&) {
  Json all = Json::array();
  for (const Window& w : host.windows.all()) all.push_back(Json{{"label", w.label}, {"windowLabel", w.label}});
  return all;
}

InvokeResult webview_position(const WindowFacts& f) { return position_json(f.webview_position); }
// The web view's size is the window's inner size.
InvokeResult webview_size(const WindowFacts& f) { return size_json(f.inner_size); }

constexpr Operation OPERATIONS[] = {
    {"get_all_webviews", get_all_webviews},
    {"webview_position", from_facts<webview_position>},
    {"webview_size", from_facts<webview_size>},
    {"internal_toggle_devtools", toggle<&Backend::toggle_devtools>},
};

}  // namespace

constinit const Module WEBVIEW_MODULE{.name = "webview", .operations = OPERATIONS};

}  // namespace tessel
