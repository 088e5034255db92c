// Permission requests of pages, answered by who is asking: the app's own pages may show
// notifications and read the clipboard, and ask the user once per run for devices and the
// like; sign-in sites, in login windows and their pop-ups, are refused everything.
#include "shell/gtk/permissions.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/web_process/protocol.hpp"

namespace tessel::gtk {

namespace {


// A request that is the user's to answer: the kinds it needs (as permissions.query names them,
// so the answer shows there too) and what the dialog asks for.
struct Ask {
  std::vector<std::string> kinds;
  std::string what;
};

std::optional<Ask> ask_for(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Ask{{"geolocation"}, "use your location"};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return Ask{{"display-capture"}, "share your screen"};
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return Ask{{"camera", "microphone"}, "use your camera and microphone"};
    if (video) return Ask{{"camera"}, "use your camera"};
    if (audio) return Ask{{"microphone"}, "use your microphone"};
    return std::nullopt;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
    return Ask{{"device-info"}, "see which cameras and microphones you have"};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
    return Ask{{"pointer-lock"}, "hide the mouse pointer and take its moves"};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    const char* name = webkit_media_key_system_permission_get_name(WEBKIT_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request));
    const std::string system = name ? name : "";
    return Ask{{"media-key-system:" + system}, "play protected media (" + system + ")"};
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
    const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(access);
    const std::string requesting = domain ? domain : "";
    return Ask{{"storage-access:" + requesting}, "let " + requesting + " use its cookies and data here"};
  }
  return std::nullopt;
}

constexpr int ALLOW = GTK_RESPONSE_ACCEPT;
constexpr int DENY = GTK_RESPONSE_REJECT;

}  // namespace

Permissions::Permissions(std::string product_name, Url frontend)
    : product_name_(std::move(product_name)), frontend_(std::move(frontend)) {}

Permissions::~Permissions() {
  for (auto& [what, question] : std::exchange(open_, {})) {
    g_signal_handlers_disconnect_by_data(question.dialog, this);
    for (auto& request : question.waiting) webkit_permission_request_deny(request.get());
    gtk_window_destroy(GTK_WINDOW(question.dialog));
  }
}

// NB: the engine answers requestPermission() "denied" without a click, even for an origin it
// holds as granted; the standard answers a decided permission as it stands, and so does this.
constexpr const char* NOTIFICATION_ANSWER = R"JS((() => {
  if (typeof Notification !== 'function') return;
  const request = Notification.requestPermission.bind(Notification);
  Notification.requestPermission = function requestPermission(callback) {
    if (Notification.permission === 'default') return request(callback);
    const answer = Promise.resolve(Notification.permission);
    if (typeof callback === 'function') answer.then(callback);
    return answer;
  };
})();)JS";

// So that Notification.permission says "granted" from the start, as the requests are answered.
void Permissions::prepare(WebKitWebContext* context, WebKitUserContentManager* app_content) {
  // WebKit aborts on an origin without a scheme; with no front end there is nothing to allow.
  if (frontend_.scheme.empty() || frontend_.host.empty()) return;
  WebKitSecurityOrigin* origin = webkit_security_origin_new(frontend_.scheme.c_str(), frontend_.host.c_str(),
                                                            static_cast<guint16>(frontend_.effective_port()));
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  add_frontend_script(app_content, frontend_, NOTIFICATION_ANSWER);
}

void Permissions::decide(WebKitPermissionRequest* request, GtkWindow* parent, bool app_page) {
  if (!app_page) return webkit_permission_request_deny(request);
  // The app's own page: notifications are how it tells of finished work, and pasting a link
  // copied in the browser is how media is added.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) || WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
    return webkit_permission_request_allow(request);
  auto wanted = ask_for(request);
  // Missing media plugins among them: the package brings the codecs, there is nothing to install.
  if (!wanted) return webkit_permission_request_deny(request);
  bool all_allowed = true;
  for (const auto& kind : wanted->kinds) {
    auto held = answers_.find(kind);
    if (held != answers_.end() && !held->second) return webkit_permission_request_deny(request);
    all_allowed = all_allowed && held != answers_.end();
  }
  if (all_allowed) return webkit_permission_request_allow(request);
  ask(wanted->what, std::move(wanted->kinds), request, parent);
}

// One dialog per kind at a time; a page asking again meanwhile gets the same answer.
void Permissions::ask(const std::string& what, std::vector<std::string> kinds, WebKitPermissionRequest* request,
                      GtkWindow* parent) {
  if (auto it = open_.find(what); it != open_.end()) {
    it->second.waiting.push_back(hold(request));
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "%s: allow this page to %s?", product_name_.c_str(), what.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "The answer holds until %s is closed.",
                                           product_name_.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product_name_.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Deny", DENY);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Allow", ALLOW);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), this);
  auto& question = open_.insert_or_assign(what, Question{dialog, std::move(kinds), {}}).first->second;
  question.waiting.push_back(hold(request));
  gtk_window_present(GTK_WINDOW(dialog));
}

void Permissions::on_response(GtkDialog* dialog, int response, gpointer self) {
  static_cast<Permissions*>(self)->answered(GTK_WIDGET(dialog), response);
}

// Gone with its window before an answer: this request is refused, and the page may ask again.
void Permissions::on_dialog_destroy(GtkWidget* dialog, gpointer self) {
  static_cast<Permissions*>(self)->answered(dialog, GTK_RESPONSE_NONE);
}

void Permissions::answered(GtkWidget* dialog, int response) {
  auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& q) { return q.second.dialog == dialog; });
  if (it == open_.end()) return;
  Question question = std::move(it->second);
  open_.erase(it);
  const bool allow = response == ALLOW;
  // Only a choice is kept; a dialog closed without one answers this time only.
  if (response == ALLOW || response == DENY)
    for (const auto& kind : question.kinds) answers_.insert_or_assign(kind, allow);
  for (auto& request : question.waiting) {
    if (allow)
      webkit_permission_request_allow(request.get());
    else
      webkit_permission_request_deny(request.get());
  }
  g_signal_handlers_disconnect_by_data(dialog, this);
  if (response != GTK_RESPONSE_NONE) gtk_window_destroy(GTK_WINDOW(dialog));
}

WebKitPermissionState Permissions::state(const char* name, bool app_page) const {
  const std::string_view kind = name ? name : "";
  if (!app_page) return WEBKIT_PERMISSION_STATE_DENIED;
  if (kind == "notifications") return WEBKIT_PERMISSION_STATE_GRANTED;
  auto held = answers_.find(kind);
  if (held == answers_.end()) return WEBKIT_PERMISSION_STATE_PROMPT;
  return held->second ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED;
}

// Who asks: an app window (not a login window or its pop-up) showing a page of the app's own
// server. A notice page or an address that is not the app's gets the sites' answers, and so does
// a frame of another origin in the page, for the `kind` of request whose frame its page tells
// (FRAME_ASKS); none for a kind it does not tell.
bool GtkBackend::asks_as_app(WebKitWebView* view, Entry*& e, const char* kind) {
  e = entry_of(view);
  const bool other = e && kind && asked_by_other_origin(*e, kind);
  return e && e->app_window() && e->from_own_server && !other;
}

gboolean GtkBackend::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  Entry* e = nullptr;
  const bool app_page =
      self->asks_as_app(view, e, WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) ? "clipboard" : nullptr);
  if (!self->permissions_ || !e) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  self->permissions_->decide(request, e->window, app_page);
  return TRUE;
}

gboolean GtkBackend::on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                               gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  const char* name = webkit_permission_state_query_get_name(query);
  if (!self->permissions_ || !name || std::ranges::find(DECIDED_PERMISSIONS, std::string_view(name)) == DECIDED_PERMISSIONS.end())
    return FALSE;
  Entry* e = nullptr;
  const bool app_page = self->asks_as_app(view, e, "query");
  webkit_permission_state_query_finish(query, self->permissions_->state(name, app_page));
  return TRUE;
}

}  // namespace tessel::gtk
