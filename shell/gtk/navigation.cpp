// Where the pages of the app's own windows may go. The window stays the app's: an address of
// another origin goes to the user's browser, one of a scheme the engine cannot show to the
// desktop's program for it, each only when a click or a key asked for it; the page stays.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "shell/core/bridge_script.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/os/environment.hpp"

namespace tessel::gtk {
namespace {

// Anything else ends on the engine's "can't be shown" page.
bool shown_in_engine(const char* uri) {
  static constexpr std::array<std::string_view, 8> SHOWN = {"http", "https", "about", "data",
                                                            "blob", "file", "javascript", BRIDGE_SCHEME};
  const char* scheme = g_uri_peek_scheme(uri);  // interned, in lower case
  return scheme && (std::ranges::find(SHOWN, scheme) != SHOWN.end() || scheme == CONTROL_SCHEME);
}

// The desktop's programs are the user's: the environment the app was started with, without
// what the backend set for the engine since.
void use_start_environment(GAppLaunchContext* context) {
  const auto start = start_environment();
  auto name_of = [](std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); };
  g_auto(GStrv) now = g_app_launch_context_get_environment(context);
  for (char** entry = now; entry && *entry; ++entry) {
    auto name = name_of(*entry);
    if (std::ranges::none_of(start, [&](const std::string& kept) { return name_of(kept) == name; }))
      g_app_launch_context_unsetenv(context, name.c_str());
  }
  for (const std::string& kept : start) {
    const auto eq = kept.find('=');
    if (eq == std::string::npos) continue;
    g_app_launch_context_setenv(context, kept.substr(0, eq).c_str(), kept.c_str() + eq + 1);
  }
}

void refused(const char* uri) {
  std::fprintf(stderr, "refused to open %s: no click or key asked for it\n", uri);
}

}  // namespace

bool is_web(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, in lower case
  return scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

void GtkBackend::open_outside(const char* uri) {
  g_autoptr(GAppLaunchContext) context =
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
  use_start_environment(context);
  g_app_info_launch_default_for_uri_async(
      uri, context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autofree char* uri = static_cast<char*>(data);
        g_autoptr(GError) error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
        std::fprintf(stderr, "could not open %s%s: %s\n", uri, is_web(uri) ? " in the browser" : "", error->message);
      },
      g_strdup(uri));
}

// window.open and target=_blank. The engine asks only after a click; the check stays for an
// engine that asks sooner.
void GtkBackend::open_from_app_page(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return;
  if (!webkit_navigation_action_is_user_gesture(action)) return refused(uri);
  auto url = Url::parse(uri);
  if (url && url->same_origin(frontend_url_)) {
    // Once the engine is done asking: the window is built as the first was, and the engine must
    // not be in the middle of a signal of the view that asked.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          if (GtkBackend* self = running_; self && self->hooks_.open_window)
            self->hooks_.open_window(static_cast<const char*>(data));
          return G_SOURCE_REMOVE;
        },
        g_strdup(uri), g_free);
    return;
  }
  if (is_web(uri) || !shown_in_engine(uri)) open_outside(uri);
}

// The policy says nothing of the frame a navigation is for, so one that leaves the front end
// goes on until a load starts in the main frame (keep_app_page), and a frame's goes its way.
bool GtkBackend::decide_app_navigation(Entry& e, WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                                       const char* uri) {
  e.leaving.clear();
  // The app's own load_url is no page's navigation.
  if (std::exchange(e.app_load, {}) == uri) return false;
  const bool asked = webkit_navigation_action_is_user_gesture(action);
  if (!shown_in_engine(uri)) {
    webkit_policy_decision_ignore(decision);
    if (asked) open_outside(uri);
    else refused(uri);
    return true;
  }
  auto url = Url::parse(uri);
  if (is_web(uri) && url && !url->same_origin(frontend_url_)) {
    e.leaving = uri;
    e.leaving_asked = asked;
  }
  return false;
}

// A frame's own page came: the navigation was not the main frame's.
void GtkBackend::frame_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  auto* e = entry_of(view);
  if (!e || e->leaving.empty() || webkit_response_policy_decision_is_main_frame_main_resource(decision)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (uri && e->leaving == uri) e->leaving.clear();
}

// A load started, or was redirected, in the main frame after a navigation that leaves the front
// end: it stops before anything of it is shown, and the page stays.
void GtkBackend::keep_app_page(WebKitWebView* view) {
  auto* e = entry_of(view);
  if (!e || e->leaving.empty()) return;
  const std::string uri = std::exchange(e->leaving, {});
  const bool asked = e->leaving_asked;
  webkit_web_view_stop_loading(view);
  if (asked) open_outside(uri.c_str());
  else refused(uri.c_str());
}

}  // namespace tessel::gtk
