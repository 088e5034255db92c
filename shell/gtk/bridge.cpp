#include "shell/gtk/bridge.hpp"

#include <string>
#include <utility>

#include "shell/core/bridge_script.hpp"
#include "shell/core/page_protocol.hpp"
#include "shell/glib/gobject_ptr.hpp"
#include "shell/glib/loop_call.hpp"
#include "shell/gtk/drops.hpp"
#include "shell/host/bridge_request.hpp"

namespace tessel::gtk {
namespace {

// Answers a request to the shell's scheme with `response`, never cached, and readable by the
// calling page at `origin` (none: by nobody).
void finish_for_caller(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response, const char* origin) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}


Bridge* serving = nullptr;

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

// A dropped file's content, to the page it was dropped on; false for any other address.
bool serve_dropped_file(WebKitURISchemeRequest* request, const char* origin, const FileDrops& drops) {
  g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), host::DROP_HOST) != 0) return false;
  g_autoptr(GError) error = nullptr;
  auto path = drops.file(g_uri_get_path(uri), webkit_uri_scheme_request_get_web_view(request), origin);
  if (!path) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, path.error().c_str());
  g_autoptr(GFile) file = path ? g_file_new_for_path(path->c_str()) : nullptr;
  g_autoptr(GFileInputStream) stream = file ? g_file_read(file, nullptr, &error) : nullptr;
  g_autoptr(GFileInfo)
      info = stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error) : nullptr;
  if (!info) {
    webkit_uri_scheme_request_finish_error(request, error);
    return true;
  }
  g_autoptr(WebKitURISchemeResponse)
      response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), g_file_info_get_size(info));
  g_autofree char* type = g_content_type_guess(g_file_peek_path(file), nullptr, 0, nullptr);
  g_autofree char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  webkit_uri_scheme_response_set_content_type(response, mime ? mime : "application/octet-stream");
  finish_for_caller(request, response, origin);
  return true;
}

}  // namespace

Bridge::Bridge(WindowList& windows, const LoopHooks& hooks, FileDrops& drops)
    : windows_(windows), hooks_(hooks), drops_(drops) {
  serving = this;
}

Bridge::~Bridge() {
  if (serving == this) serving = nullptr;
}

void Bridge::register_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, BRIDGE_SCHEME, on_request, nullptr, nullptr);
  // Pages of any origin reach the bridge by fetch(); CORS makes the engine state their origin,
  // and "secure" keeps an https page's call from being blocked as mixed content before it
  // can be refused with a reason.
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, BRIDGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_secure(security, BRIDGE_SCHEME);
}

void Bridge::on_request(WebKitURISchemeRequest* request, gpointer) {
  // The engine sets Origin from the calling frame.
  const char* origin = nullptr;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    origin = soup_message_headers_get_one(headers, "Origin");
  if (!serving) return respond(request, 503, Json(glib::LOOP_ENDED), origin);
  if (serve_dropped_file(request, origin, serving->drops_)) return;
  serving->answer(request, origin);
}

void Bridge::answer(WebKitURISchemeRequest* request, const char* origin) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  g_autoptr(GInputStream) body = webkit_uri_scheme_request_get_http_body(request);
  host::BridgeRequest call{.method = method ? method : "",
                           .origin = origin ? std::optional<std::string_view>(origin) : std::nullopt,
                           .path = path ? path : ""};
  if (WindowEntry* e = windows_.of(view)) {
    call.window_label = *windows_.label_of(*e);
    call.from_own_server = e->page.from_own_server;
  }
  call.read_body = [&body](std::span<char> buf) -> std::size_t {
    const gssize n = body ? g_input_stream_read(body, buf.data(), buf.size(), nullptr, nullptr) : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  };
  glib::WeakRef weak_view(view);
  call.still_there = [&] { return weak_view.get() && windows_.of(view); };
  if (auto answer = host::answer_bridge_request(call, hooks_)) respond(request, answer->status, answer->body, origin);
}

}  // namespace tessel::gtk
