// Where the pages of the app's own windows may go. The window stays the app's: an address of
// another origin goes to the user's browser, one of a scheme the engine cannot show to the
// desktop's program for it, each only when a click or a key asked for it; the page stays. Each
// click or key opens at most one window or program, and only pages of the app's own origin open
// windows of the app.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "shell/core/bridge_script.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/web_process/protocol.hpp"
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

void refused(const char* uri, const char* why) { std::fprintf(stderr, "refused to open %s: %s\n", uri, why); }

constexpr const char* NOT_ASKED = "no click or key asked for it";
constexpr const char* ASKED_ONCE = "one click or key opens one window or program";

// Windows of the app's pages open at once: enough for any app, and a bound on what a page that
// opens them in a loop takes.
constexpr std::size_t MAX_APP_WINDOWS = 20;

const char* referrer(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
}

}  // namespace

bool is_web(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, in lower case
  return scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

bool GtkBackend::asked_by_frontend(WebKitURIRequest* request) const {
  // The document that asked, as the engine states it; a page can leave it out, but never forge it.
  const char* from = referrer(request);
  auto url = Url::parse(from ? from : "");
  return url && url->same_origin(frontend_url_);
}

bool GtkBackend::from_frontend(WebKitURIRequest* request) const {
  const char* uri = webkit_uri_request_get_uri(request);
  // A blob's address holds the origin that made it.
  auto url = Url::parse(uri && g_str_has_prefix(uri, "blob:") ? uri + 5 : uri ? uri : "");
  return (url && url->same_origin(frontend_url_)) || asked_by_frontend(request);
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

// Every press of a button or key in the window lets its page open one window or program.
void GtkBackend::count_presses(GtkWindow* window) {
  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  g_signal_connect(presses, "event", G_CALLBACK(+[](GtkEventControllerLegacy* presses, GdkEvent* event, gpointer data) {
                     const auto type = gdk_event_get_event_type(event);
                     if (type != GDK_BUTTON_PRESS && type != GDK_KEY_PRESS) return FALSE;
                     GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(presses));
                     for (auto& [label, e] : static_cast<GtkBackend*>(data)->windows_)
                       if (GTK_WIDGET(e.window) == window) ++e.presses;
                     return FALSE;
                   }),
                   this);
  gtk_widget_add_controller(GTK_WIDGET(window), presses);
}

bool GtkBackend::take_press(Entry& e) {
  if (e.presses == e.presses_used) return false;
  e.presses_used = e.presses;
  return true;
}

// Opens `uri` outside the app if a click or key asked for it and has opened nothing yet.
void GtkBackend::open_outside_if_asked(Entry& e, const char* uri, bool asked) {
  if (!asked) return refused(uri, NOT_ASKED);
  if (!take_press(e)) return refused(uri, ASKED_ONCE);
  open_outside(uri);
}

// window.open and target=_blank. The engine asks only after a click; the check stays for an
// engine that asks sooner.
void GtkBackend::open_from_app_page(Entry& e, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return;
  const bool asked = webkit_navigation_action_is_user_gesture(action);
  auto url = Url::parse(uri);
  if (!url || !url->same_origin(frontend_url_)) {
    if (is_web(uri) || !shown_in_engine(uri)) open_outside_if_asked(e, uri, asked);
    return;
  }
  // A frame of another origin in an app page gets no window of the app, with its bridge.
  if (!asked_by_frontend(request)) return refused(uri, "only the app's own pages open its windows");
  if (!asked) return refused(uri, NOT_ASKED);
  if (std::ranges::count_if(windows_, [](const auto& w) { return w.second.app_window(); }) >= MAX_APP_WINDOWS)
    return refused(uri, "the app has as many windows open as it may");
  if (!take_press(e)) return refused(uri, ASKED_ONCE);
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
}

// The policy says nothing of the frame a navigation is for: one off the front end is let go, and
// if it is the main frame's, the guard in the web process turns its request away before it is
// sent (on_load_failed), or failing that its response is not shown (main_frame_response).
bool GtkBackend::decide_app_navigation(Entry& e, WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                                       const char* uri) {
  // The app's own load_url is no page's navigation.
  if (std::exchange(e.app_load, {}) == uri) return false;
  const bool asked = webkit_navigation_action_is_user_gesture(action);
  if (!shown_in_engine(uri)) {
    webkit_policy_decision_ignore(decision);
    open_outside_if_asked(e, uri, asked);
    return true;
  }
  auto url = Url::parse(uri);
  if (!is_web(uri) || !url || url->same_origin(frontend_url_)) return false;
  // A page that keeps moving its frames (an advert rotating) keeps only the newest.
  constexpr std::size_t REMEMBERED = 32;
  if (e.leaving.size() == REMEMBERED) e.leaving.pop_front();
  e.leaving.emplace_back(uri, asked);
  return false;
}

// The main frame was on its way off the front end to `uri`: it goes to the browser if a click
// or key asked for it, and the page stays. False when it is not such a load.
bool GtkBackend::keep_app_page(WebKitWebView* view, const char* uri) {
  auto* e = entry_of(view);
  auto url = Url::parse(uri ? uri : "");
  if (!e || !e->app_pages || !uri || !is_web(uri) || (url && url->same_origin(frontend_url_))) return false;
  auto asked = std::find_if(e->leaving.rbegin(), e->leaving.rend(), [&](const auto& l) { return l.first == uri; });
  open_outside_if_asked(*e, uri, asked != e->leaving.rend() && asked->second);
  return true;
}

// Its response shows it is the main frame's: it is not shown.
bool GtkBackend::main_frame_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  if (!keep_app_page(view, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision))))
    return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

// It failed before any response: turned away by the guard, or no such host, no network. The
// engine's error page would take the page's place.
gboolean GtkBackend::on_load_failed(WebKitWebView* view, WebKitLoadEvent, char* uri, GError*, gpointer self) {
  if (uri && g_str_has_prefix(uri, LEFT_FRONTEND)) {
    g_autofree char* bound_for = g_uri_unescape_string(uri + std::strlen(LEFT_FRONTEND), nullptr);
    return static_cast<GtkBackend*>(self)->keep_app_page(view, bound_for);
  }
  return static_cast<GtkBackend*>(self)->keep_app_page(view, uri);
}

gboolean GtkBackend::on_frame_asks(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  GVariant* params = webkit_user_message_get_parameters(message);
  Entry* e = self->entry_of(view);
  if (!e || g_strcmp0(webkit_user_message_get_name(message), FRAME_ASKS) != 0 || !params ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)")))
    return FALSE;
  const char* kind = nullptr;
  const char* origin = nullptr;
  g_variant_get(params, "(&s&s)", &kind, &origin);
  e->asked.insert_or_assign(kind, std::pair{std::string(origin), g_get_monotonic_time()});
  return TRUE;
}

std::optional<std::string> GtkBackend::asker(Entry& e, std::string_view kind) {
  // The engine's request follows at once; an older word was for a request it answered itself.
  constexpr gint64 FRESH_US = 2'000'000;
  auto it = e.asked.find(kind);
  if (it == e.asked.end()) return std::nullopt;
  auto [origin, at] = std::move(it->second);
  e.asked.erase(it);
  if (g_get_monotonic_time() - at > FRESH_US) return std::nullopt;
  return origin;
}

bool GtkBackend::asked_by_other_origin(Entry& e, std::string_view kind) {
  auto origin = asker(e, kind);
  if (!origin) return false;
  auto url = Url::parse(*origin);
  return !url || !url->same_origin(frontend_url_);
}

}  // namespace tessel::gtk
