// The native end of the page bridge: requests to the shell's scheme, and the page changes the
// core must know of: pages committed, the controls of the app's own pages, loads that failed.
// Where the app's own pages may go is navigation.cpp's.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "shell/gtk/backend.hpp"
#include "shell/core/page_protocol.hpp"

namespace tessel::gtk {
namespace {

// The body, read no further than MAX_CALL_BODY bytes.
Result<std::string> read_body(GInputStream* stream) {
  std::string out;
  if (!stream) return out;
  char buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    if (out.size() + static_cast<std::size_t>(n) > MAX_CALL_BODY) return fail(BODY_TOO_LARGE);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool has_scheme(const char* uri, std::string_view wanted) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, in lower case
  return scheme && scheme == wanted;
}

void respond(WebKitURISchemeRequest* request, int status, const Json& body, const char* origin) {
  // Handed over, not copied: an image's pixels as text are hundreds of MiB.
  auto* text = new std::string(reply_text(body));
  const auto size = static_cast<gint64>(text->size());
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, text);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  // Every caller may read its answer, a refusal included; the check is on the way in.
  finish_for_caller(request, response, origin);
}

}  // namespace

void finish_for_caller(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response, const char* origin) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

GtkBackend::Entry* GtkBackend::entry_of(WebKitWebView* view) {
  for (auto& [label, e] : windows_)
    if (e.view == view) return &e;
  return nullptr;
}

void GtkBackend::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  if (load == WEBKIT_LOAD_FINISHED) return self->release_memory_soon();
  if (load != WEBKIT_LOAD_COMMITTED) return;
  auto* e = self->entry_of(view);
  if (!e) return;
  const char* committed = webkit_web_view_get_uri(view);
  const std::string uri = committed ? committed : "";
  // Every page loaded from memory with no base commits as about:blank, a notice as well; only
  // the one show_app_page started is the app's own.
  e->showing_app_page = std::exchange(e->app_page_started, false) && uri == "about:blank";
  e->from_own_server = false;
  e->dialogs_stopped = false;
  e->leaving.clear();
  e->dialog_run = 0;
  const std::string* found = self->label_of(*e);
  if (!found) return;
  const std::string label = *found;  // a copy: the hooks may close the window
  const bool own = self->hooks_.page_committed(label, uri);
  if (!(e = self->entry_of(view))) return;
  e->from_own_server = own;
  self->retry_if_failed(view, label, uri);
}

struct GtkBackend::Retry {
  GtkBackend* backend;
  WeakRef view;
  std::string uri;
  guint source = 0;
};

// A server that is starting, or starting again, answers with an error for a while.
void GtkBackend::retry_if_failed(WebKitWebView* view, const std::string& label, const std::string& uri) {
  if (!hooks_.retry_load || !is_web(uri.c_str())) return;
  // The response is in by the time the page commits.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  if (status < 500) return;
  auto delay = hooks_.retry_load(label, uri, status);
  if (!delay) return;
  auto* retry = new Retry{this, WeakRef(view), uri};
  retry->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delay->count(), 0)), on_retry, retry,
      [](gpointer data) {
        auto* retry = static_cast<Retry*>(data);
        std::erase(retry->backend->retries_, retry->source);
        delete retry;
      });
  retries_.push_back(retry->source);
}

// Only while the view still shows the page that failed. A load of its address, not a reload,
// which would send a form's POST again.
gboolean GtkBackend::on_retry(gpointer data) {
  auto* retry = static_cast<Retry*>(data);
  auto alive = retry->view.get();
  auto* view = alive ? WEBKIT_WEB_VIEW(alive.get()) : nullptr;
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (uri && uri == retry->uri && retry->backend->entry_of(view)) webkit_web_view_load_uri(view, uri);
  return G_SOURCE_REMOVE;
}

gboolean GtkBackend::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (self->main_frame_response(view, response)) return TRUE;
    // The engine drops a response it cannot show (an archive served without "attachment"), where
    // a browser saves it.
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return FALSE;
  if (has_scheme(uri, CONTROL_SCHEME)) {
    webkit_policy_decision_ignore(decision);
    auto* e = self->entry_of(view);
    const std::string* label = e && e->showing_app_page ? self->label_of(*e) : nullptr;
    if (label && self->hooks_.control) self->hooks_.control(std::string(*label), uri);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // Login windows and their pop-ups go wherever their sign-in takes them.
  if (auto* e = self->entry_of(view); e && e->app_pages && self->decide_app_navigation(*e, decision, action, uri))
    return TRUE;
  auto notice = self->hooks_.refuse_load(uri);
  if (!notice) return FALSE;
  webkit_policy_decision_ignore(decision);
  // Without a base address the notice has no origin of its own, so it can call nothing; nor is
  // it a page of the app's own, whose links would be controls.
  if (auto* e = self->entry_of(view)) e->app_page_started = false;
  webkit_web_view_load_html(view, notice->c_str(), nullptr);
  return TRUE;
}

void GtkBackend::on_bridge_request(WebKitURISchemeRequest* request, gpointer) {
  const char* origin = nullptr;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    origin = soup_message_headers_get_one(headers, "Origin");
  GtkBackend* self = running_;
  if (!self) return respond(request, 503, Json(LOOP_ENDED), origin);

  if (self->serve_dropped_file(request, origin)) return;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0)
    return respond(request, 405, Json("the bridge accepts POST requests only"), origin);

  // The engine sets Origin from the calling frame; "null" (an opaque origin) is no origin.
  Caller caller;
  if (origin && std::strcmp(origin, "null") != 0) {
    if (auto url = Url::parse(origin)) caller.origin = *url;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  for (const auto& [label, e] : self->windows_)
    if (e.view == view) {
      caller.window_label = caller.webview_label = label;
      caller.from_own_server = e.from_own_server;
    }

  const char* path = webkit_uri_scheme_request_get_path(request);
  g_autofree char* key = path && *path == '/' ? g_uri_unescape_string(path + 1, nullptr) : nullptr;
  if (!key) return respond(request, 400, Json("invalid command name in the bridge request"), origin);

  // Before the body: a caller without the right never has it read, however large.
  if (self->hooks_.refuse_call)
    if (auto refused = self->hooks_.refuse_call(caller, key)) return respond(request, 400, Json(*refused), origin);
  g_autoptr(GInputStream) body_stream = webkit_uri_scheme_request_get_http_body(request);
  auto body = read_body(body_stream);
  if (!body) return respond(request, 400, Json(body.error()), origin);
  auto args = parse_call_args(*body);
  if (!args) return respond(request, 400, Json(args.error()), origin);

  // The call may destroy the window it came from (a page of the app shown in a login window
  // asks for that site's login again). WebKit then drops the request with the web view, and
  // there is nobody left to answer.
  WeakRef weak_view(view);
  auto reply = self->hooks_.page_call(caller, key, std::move(*args));
  auto alive = weak_view.get();
  if (!alive || !self->entry_of(view)) return;
  if (reply) return respond(request, 200, *reply, origin);
  respond(request, 400, Json(reply.error()), origin);
}

}  // namespace tessel::gtk
