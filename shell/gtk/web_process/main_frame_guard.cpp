// Loaded by WebKit into each of its web processes. The app's side can tell an app page's main
// frame from its frames only once a response is in, after the request has gone out with the
// user's cookies; in here the request itself says whose it is. So the main frame of a page of
// the front end is never sent off the front end's origin from here: its request is turned into
// one that fails before any connection, and the app, told where it was bound for, hands that to
// the browser or refuses it. It also tells the app which frame's origin shows a dialog, reads the
// clipboard or asks about a permission, just before the engine asks the app for it.
#include <webkit/webkit-web-process-extension.h>

#include <string>

#include "shell/gtk/web_process/protocol.hpp"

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

struct Asker {
  WebKitWebProcessExtension* extension;
  guint64 page;
  std::string origin;
};

// Sent ahead of the engine's own request, which comes after it on the same channel.
void tell_app(const char* kind, Asker* asker) {
  WebKitWebPage* page = webkit_web_process_extension_get_page(asker->extension, asker->page);
  if (!page || !kind) return;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(tessel::gtk::FRAME_ASKS, g_variant_new("(ss)", kind, asker->origin.c_str())),
      nullptr, nullptr, nullptr);
}

// Before the page's own scripts: each of these first tells the app who asks. A page that puts
// them back is its own loss: it is then taken for the page at the top. A frame of another origin
// is answered "denied" for what the app decides, as the app answers it; the engine would tell it
// the top page's state of notifications.
constexpr const char* TELL_FIRST = R"JS((tell, foreign, decided) => {
  const wrap = (target, name, kind, after = (result) => result) => {
    // On the object itself or on a prototype of it, wherever the engine put it.
    let owner = target;
    while (owner && !Object.prototype.hasOwnProperty.call(owner, name)) owner = Object.getPrototypeOf(owner);
    const held = owner && Object.getOwnPropertyDescriptor(owner, name);
    if (!held || typeof held.value !== 'function') return;
    const original = held.value;
    held.value = { [name](...args) { tell(kind); return after(original.apply(this, args), args); } }[name];
    Object.defineProperty(owner, name, held);
  };
  const denied = (answer, [asked]) => !foreign || !decided.includes(asked?.name) ? answer
    : answer.then((status) => Object.defineProperty(status, 'state', { value: 'denied' }));
  for (const name of ['alert', 'confirm', 'prompt']) wrap(window, name, 'dialog');
  if (self.Clipboard) for (const name of ['read', 'readText']) wrap(Clipboard.prototype, name, 'clipboard');
  if (self.Permissions) wrap(Permissions.prototype, 'query', 'query', denied);
})JS";

void tell_first(WebKitWebProcessExtension* extension, WebKitWebPage* page, WebKitFrame* frame,
                WebKitScriptWorld* isolated, const std::string& frontend) {
  // The frame's origin as the engine holds it, read where no page script reaches ("null" for an
  // opaque one); its address is about:blank for a frame made by script.
  g_autoptr(JSCContext) inside = webkit_frame_get_js_context_for_script_world(frame, isolated);
  g_autoptr(JSCValue) origin = jsc_context_evaluate(inside, "self.origin", -1);
  g_autofree char* text = jsc_value_to_string(origin);
  auto* asker = new Asker{extension, webkit_web_page_get_id(page), text ? text : "null"};
  g_autoptr(JSCContext) main = webkit_frame_get_js_context(frame);
  g_autoptr(JSCValue) tell = jsc_value_new_function(
      main, nullptr, G_CALLBACK(tell_app), asker, [](gpointer a) { delete static_cast<Asker*>(a); }, G_TYPE_NONE, 1,
      G_TYPE_STRING);
  const bool foreign = origin_of(asker->origin.c_str()) != frontend;
  GPtrArray* names = g_ptr_array_new_with_free_func(g_object_unref);
  for (auto name : tessel::gtk::DECIDED_PERMISSIONS)
    g_ptr_array_add(names, jsc_value_new_string(main, std::string(name).c_str()));
  g_autoptr(JSCValue) decided = jsc_value_new_array_from_garray(main, names);
  g_ptr_array_unref(names);
  g_autoptr(JSCValue) wrap = jsc_context_evaluate(main, TELL_FIRST, -1);
  g_autoptr(JSCValue) done = jsc_value_function_call(wrap, JSC_TYPE_VALUE, tell, G_TYPE_BOOLEAN, foreign,
                                                     JSC_TYPE_VALUE, decided, G_TYPE_NONE);
}

// For the life of the process, as the extension's.
struct Guard {
  WebKitWebProcessExtension* extension;
  std::string frontend;
  WebKitScriptWorld* isolated;
};

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  if (!user_data || !g_variant_is_of_type(user_data, G_VARIANT_TYPE_STRING)) return;
  auto* guard = new Guard{extension, g_variant_get_string(user_data, nullptr),
                          webkit_script_world_new_with_name("tessel-frames")};
  // A frame's new document, before any of its scripts run.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(+[](WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
                     auto* guard = static_cast<Guard*>(data);
                     tell_first(guard->extension, page, frame, guard->isolated, guard->frontend);
                     if (!webkit_frame_is_main_frame(frame)) return;
                     const bool ours = origin_of(webkit_frame_get_uri(frame)) == guard->frontend;
                     g_object_set_data(G_OBJECT(page), SHOWS_FRONTEND, GINT_TO_POINTER(ours));
                   }),
                   guard);
  g_signal_connect(extension, "page-created",
                   G_CALLBACK(+[](WebKitWebProcessExtension*, WebKitWebPage* page, gpointer guard) {
                     g_signal_connect(page, "send-request", G_CALLBACK(on_send_request),
                                      &static_cast<Guard*>(guard)->frontend);
                   }),
                   guard);
}
