#include "shell/gtk/navigation.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "shell/glib/gobject_ptr.hpp"
#include "shell/glib/loop_call.hpp"
#include "shell/gtk/web_process/protocol.hpp"
#include "shell/host/page_end.hpp"
#include "shell/os/os.hpp"

namespace tessel::gtk {
namespace {

// How long after the last page load the allocator's free pages go back to the system.
constexpr guint RELEASE_MEMORY_AFTER_MS = 250;

const char* referrer(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* from = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return from ? from : "";
}

}  // namespace

struct PageLoads::Retry {
  PageLoads* loads;
  glib::WeakRef view;
  std::string uri;
  guint source = 0;
};

PageLoads::~PageLoads() {
  for (guint retry : std::exchange(retries_, {})) g_source_remove(retry);
  if (release_memory_) g_source_remove(std::exchange(release_memory_, 0));
}

void PageLoads::watch(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_frame_asks), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
}

void PageLoads::count_presses(GtkWindow* window) {
  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  g_signal_connect(presses, "event", G_CALLBACK(+[](GtkEventControllerLegacy* presses, GdkEvent* event, gpointer data) {
                     const auto type = gdk_event_get_event_type(event);
                     if (type != GDK_BUTTON_PRESS && type != GDK_KEY_PRESS) return FALSE;
                     GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(presses));
                     if (WindowEntry* e = static_cast<PageLoads*>(data)->windows_.of(window))
                       e->page.press(host::Clock::now());
                     return FALSE;
                   }),
                   this);
  gtk_widget_add_controller(GTK_WIDGET(window), presses);
}

void PageLoads::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data) {
  auto* self = static_cast<PageLoads*>(data);
  if (load == WEBKIT_LOAD_FINISHED) return self->release_memory_soon();
  if (load == WEBKIT_LOAD_COMMITTED) self->committed(view);
}

void PageLoads::committed(WebKitWebView* view) {
  auto* e = windows_.of(view);
  if (!e) return;
  const char* committed = webkit_web_view_get_uri(view);
  const std::string uri = committed ? committed : "";
  e->page.committed(uri);
  const std::string* found = windows_.label_of(*e);
  if (!found) return;
  const std::string label = *found;  // a copy: the hooks may close the window
  const bool own = hooks_.page_committed(label, uri);
  if (!(e = windows_.of(view))) return;
  e->page.from_own_server = own;
  retry_if_failed(view, label, uri);
}

// A server that is starting, or starting again, answers with an error for a while.
void PageLoads::retry_if_failed(WebKitWebView* view, const std::string& label, const std::string& uri) {
  if (!hooks_.retry_load || !host::is_web(uri)) return;
  // The response is in by the time the page commits.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  if (status < 500) return;
  auto delay = hooks_.retry_load(label, uri, status);
  if (!delay) return;
  auto* retry = new Retry{this, glib::WeakRef(view), uri};
  retry->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delay->count(), 0)),
      // Only while the view still shows the page that failed. A load of its address, not a
      // reload, which would send a form's POST again.
      [](gpointer data) {
        auto* retry = static_cast<Retry*>(data);
        auto alive = retry->view.get();
        auto* view = alive ? WEBKIT_WEB_VIEW(alive.get()) : nullptr;
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        if (uri && uri == retry->uri && retry->loads->windows_.of(view)) webkit_web_view_load_uri(view, uri);
        return G_SOURCE_REMOVE;
      },
      retry,
      [](gpointer data) {
        auto* retry = static_cast<Retry*>(data);
        std::erase(retry->loads->retries_, retry->source);
        delete retry;
      });
  retries_.push_back(retry->source);
}

// A load leaves megabytes that the app allocated for it and freed again (the page's resources, its
// first frames) with the allocator; they go back to the system once the loads have settled.
void PageLoads::release_memory_soon() {
  if (release_memory_) g_source_remove(release_memory_);
  release_memory_ = g_timeout_add(
      RELEASE_MEMORY_AFTER_MS,
      [](gpointer data) {
        static_cast<PageLoads*>(data)->release_memory_ = 0;
        release_free_memory();
        return G_SOURCE_REMOVE;
      },
      this);
}

gboolean PageLoads::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  auto* self = static_cast<PageLoads*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return self->navigation(view, decision, type);
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Its response shows it is the main frame's: a main frame leaving the front end is not shown.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
      self->keep_app_page(view, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The engine drops a response it cannot show (an archive served without "attachment"), where
  // a browser saves it.
  if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

bool PageLoads::navigation(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return false;
  auto* e = windows_.of(view);
  if (host::scheme_of(uri) == CONTROL_SCHEME) {
    webkit_policy_decision_ignore(decision);
    const std::string* label = e && e->page.showing_app_page ? windows_.label_of(*e) : nullptr;
    if (label && !own_control(*e, uri) && hooks_.control) hooks_.control(std::string(*label), uri);
    return true;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  // Sign-in windows and their pop-ups go wherever their sign-in takes them.
  if (e && e->page.app_window() && !rules_.may_go(e->page, uri, webkit_navigation_action_is_user_gesture(action))) {
    webkit_policy_decision_ignore(decision);
    return true;
  }
  auto notice = hooks_.refuse_load(uri);
  if (!notice) return false;
  webkit_policy_decision_ignore(decision);
  // Without a base address the notice has no origin of its own, so it can call nothing; nor is
  // it a page of the app's own, whose links would be controls.
  if ((e = windows_.of(view))) e->page.app_page_started = false;
  webkit_web_view_load_html(view, notice->c_str(), nullptr);
  return true;
}

bool PageLoads::keep_app_page(WebKitWebView* view, const char* uri) {
  auto* e = windows_.of(view);
  return e && uri && rules_.keep_app_page(e->page, uri);
}

// It failed before any response: turned away by the guard in the web process, or no such host,
// no network. The engine's error page would take the page's place.
gboolean PageLoads::on_load_failed(WebKitWebView* view, WebKitLoadEvent, char* uri, GError*, gpointer self) {
  if (uri && g_str_has_prefix(uri, LEFT_FRONTEND)) {
    g_autofree char* bound_for = g_uri_unescape_string(uri + std::strlen(LEFT_FRONTEND), nullptr);
    return static_cast<PageLoads*>(self)->keep_app_page(view, bound_for);
  }
  return static_cast<PageLoads*>(self)->keep_app_page(view, uri);
}

gboolean PageLoads::on_frame_asks(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<PageLoads*>(data);
  GVariant* params = webkit_user_message_get_parameters(message);
  WindowEntry* e = self->windows_.of(view);
  if (!e || g_strcmp0(webkit_user_message_get_name(message), FRAME_ASKS) != 0 || !params ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)")))
    return FALSE;
  const char* kind = nullptr;
  const char* origin = nullptr;
  g_variant_get(params, "(&s&s)", &kind, &origin);
  e->page.asked.told(kind, origin, host::Clock::now());
  return TRUE;
}

void PageLoads::open_from_app_page(WindowEntry& e, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !rules_.open_window(e.page, uri, webkit_navigation_action_is_user_gesture(action), referrer(request),
                                  windows_.app_windows()))
    return;
  // Once the engine is done asking: the window is built as the first was, and the engine must
  // not be in the middle of a signal of the view that asked.
  glib::when_idle(G_PRIORITY_DEFAULT, [life = life_.weak(), uri = std::string(uri)] {
    if (PageLoads* self = Lifeline<PageLoads>::get(life); self && self->hooks_.open_window)
      self->hooks_.open_window(uri);
  });
}

// The window's own controls, of the page that says its page ended.
bool PageLoads::own_control(WindowEntry& e, std::string_view uri) {
  if (uri == host::CLOSE_WINDOW) {
    gtk_window_close(e.window);
    return true;
  }
  return uri == host::RELOAD_ENDED_PAGE && reload_ended(e);
}

// Its web process ended: the window would show its last picture, frozen, and take no key.
void PageLoads::on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<PageLoads*>(data);
  WindowEntry* e = self->windows_.of(view);
  const std::string* label = e ? self->windows_.label_of(*e) : nullptr;
  if (!label) return;
  const auto end = reason == WEBKIT_WEB_PROCESS_CRASHED ? host::PageEnd::Crashed
                   : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                       ? host::PageEnd::OutOfMemory
                       : host::PageEnd::Ended;
  std::fprintf(stderr, "%s\n", host::page_end_line(*label, end).c_str());
  // A page of the app's own that ended is shown again, not the page that ended before it.
  const char* uri = webkit_web_view_get_uri(view);
  if (!e->page.showing_app_page && uri) e->page.ended_uri = uri;
  e->page.app_page_started = true;
  webkit_web_view_load_html(view, host::page_end_page(self->product_name_, end, e->page.kind).c_str(), nullptr);
}

bool PageLoads::reload_ended(WindowEntry& e) {
  if (e.page.ended_uri.empty()) return false;
  e.page.app_load = std::exchange(e.page.ended_uri, {});
  e.page.app_page_started = false;
  webkit_web_view_load_uri(e.view, e.page.app_load.c_str());
  return true;
}

std::optional<std::string> PageLoads::refuse_download(WebKitWebView* view, WebKitURIRequest* request) {
  WindowEntry* e = windows_.of(view);
  const char* uri = webkit_uri_request_get_uri(request);
  return rules_.refuse_download(e ? &e->page : nullptr, uri ? uri : "", referrer(request));
}

}  // namespace tessel::gtk
