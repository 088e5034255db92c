// Loaded by WebKit into each of its web processes. The app's side can tell an app page's main
// frame from its frames only once a response is in, after the request has gone out with the
// user's cookies; in here the request itself says whose it is. So the main frame of a page of
// the front end is never sent off the front end's origin from here: its request is turned into
// one that fails before any connection, and the app, told where it was bound for, hands that to
// the browser or refuses it.
#include <webkit/webkit-web-process-extension.h>

#include <string>

#include "shell/gtk/web_process/leave.hpp"

namespace {

// "scheme://host:port" with the scheme's port when none is given; empty for an address that has
// no such origin.
std::string origin_of(const char* uri) {
  g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed || !g_uri_get_host(parsed)) return {};
  g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
  g_autofree char* host = g_ascii_strdown(g_uri_get_host(parsed), -1);
  int port = g_uri_get_port(parsed);
  if (port < 0) port = g_str_equal(scheme, "https") ? 443 : g_str_equal(scheme, "http") ? 80 : 0;
  return std::string(scheme) + "://" + host + ":" + std::to_string(port);
}

// Set on a page whose main frame shows a document of the front end; the page's own address is
// no help, as it is already the one a main frame's load is bound for.
constexpr const char* SHOWS_FRONTEND = "tessel-shows-frontend";

bool is_web(const char* uri) { return uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:")); }

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer frontend) {
  // The engine sets this, and no page can: "document" only for a main frame's own page.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  if (!dest || !g_str_equal(dest, "document")) return FALSE;
  const auto& ours = *static_cast<const std::string*>(frontend);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!is_web(uri) || origin_of(uri) == ours || !g_object_get_data(G_OBJECT(page), SHOWS_FRONTEND)) return FALSE;
  g_autofree char* escaped = g_uri_escape_string(uri, nullptr, FALSE);
  webkit_uri_request_set_uri(request, (std::string(tessel::gtk::LEFT_FRONTEND) + escaped).c_str());
  return FALSE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  if (!user_data || !g_variant_is_of_type(user_data, G_VARIANT_TYPE_STRING)) return;
  // For the life of the process, as the extension's.
  auto* frontend = new std::string(g_variant_get_string(user_data, nullptr));
  // A main frame's new document, before any of its scripts run.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(+[](WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer frontend) {
                     if (!webkit_frame_is_main_frame(frame)) return;
                     const bool ours = origin_of(webkit_frame_get_uri(frame)) == *static_cast<std::string*>(frontend);
                     g_object_set_data(G_OBJECT(page), SHOWS_FRONTEND, GINT_TO_POINTER(ours));
                   }),
                   frontend);
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebProcessExtension*, WebKitWebPage* page,
                                                             gpointer frontend) {
                     g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), frontend);
                   }),
                   frontend);
}
