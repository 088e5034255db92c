/*
 * Answers the pages' permission requests and permission-state queries for each watched view. A
 * request from a view with no window entry is denied at once. Otherwise the host's rules decide
 * from the request's kind and whether it comes from the app's own page, and a request they leave
 * open goes to a modal dialog with Deny and Allow buttons. Open dialogs are kept by what they ask,
 * so a second request for the same thing waits on the first dialog and shares its answer. A
 * button's choice is passed back to the rules for the question's kinds, and the destructor denies
 * every request still waiting.
 */
#include "shell/gtk/permissions.hpp"

#include <algorithm>
#include <string_view>

#include "shell/gtk/web_process/protocol.hpp"

namespace tessel::gtk {
namespace {

constexpr int ALLOW = GTK_RESPONSE_ACCEPT;
constexpr int DENY = GTK_RESPONSE_REJECT;

// Media requests carry their audio, video and display flags; media key system and storage access
// requests carry a name or requesting domain, empty when the engine gives none. An unrecognised
// request type yields a default-constructed request.
host::PermissionRequest fact_of(WebKitPermissionRequest* request) {
  using Kind = host::PermissionRequest::Kind;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {Kind::Notification};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {Kind::Clipboard};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {Kind::Geolocation};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    return {Kind::Media, static_cast<bool>(webkit_user_media_permission_is_for_audio_device(media)),
            static_cast<bool>(webkit_user_media_permission_is_for_video_device(media)),
            static_cast<bool>(webkit_user_media_permission_is_for_display_device(media))};
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {Kind::DeviceInfo};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {Kind::PointerLock};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    const char* name = webkit_media_key_system_permission_get_name(WEBKIT_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request));
    return {Kind::MediaKeySystem, false, false, false, name ? name : ""};
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(
        WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
    return {Kind::StorageAccess, false, false, false, domain ? domain : ""};
  }
  return {};
}

void answer(WebKitPermissionRequest* request, bool allow) {
  if (allow) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
}

}  // namespace

PermissionAsker::~PermissionAsker() {
  // Exchanging empties the map first. The handlers are disconnected before each dialog is
  // destroyed, so its destroy signal cannot reach answered() while the asker is being torn down.
  for (auto& [what, question] : std::exchange(open_, {})) {
    g_signal_handlers_disconnect_by_data(question.dialog, this);
    for (auto& request : question.waiting) webkit_permission_request_deny(request.get());
    gtk_window_destroy(GTK_WINDOW(question.dialog));
  }
}

// So that Notification.permission says "granted" from the start, as the requests are answered.
void PermissionAsker::prepare(WebKitWebContext* context) {
  // WebKit aborts on an origin without a scheme; with no front end there is nothing to allow.
  const Url& front = front_end_.url();
  if (front.scheme.empty() || front.host.empty()) return;
  WebKitSecurityOrigin* origin = webkit_security_origin_new(front.scheme.c_str(), front.host.c_str(),
                                                            static_cast<guint16>(front.effective_port()));
  // The reference made by webkit_security_origin_new is dropped when the list is freed.
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void PermissionAsker::watch(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_request), this);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query), this);
}

// One dialog per kind at a time; a page asking again meanwhile gets the same answer.
void PermissionAsker::ask(host::PermissionQuestion question, WebKitPermissionRequest* request, GtkWindow* parent) {
  // A dialog for the same `what` is already open: the request joins its waiting list and no second
  // dialog is shown.
  if (auto it = open_.find(question.what); it != open_.end()) {
    it->second.waiting.push_back(glib::hold(request));
    return;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.question.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Deny", DENY);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Allow", ALLOW);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer self) {
                     static_cast<PermissionAsker*>(self)->answered(GTK_WIDGET(dialog), response);
                   }),
                   this);
  // Gone with its window before an answer: this request is refused, and the page may ask again.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* dialog, gpointer self) {
                     // GTK_RESPONSE_NONE marks a dialog gone without a choice. answered() then
                     // denies its waiting requests, records nothing, and does not destroy the
                     // dialog a second time.
                     static_cast<PermissionAsker*>(self)->answered(dialog, GTK_RESPONSE_NONE);
                   }),
                   this);
  // The lookup above failed, so this always inserts. The first request becomes the question's
  // first waiting entry.
  auto& open = open_.insert_or_assign(question.what, Question{dialog, std::move(question.kinds), {}}).first->second;
  open.waiting.push_back(glib::hold(request));
  gtk_window_present(GTK_WINDOW(dialog));
}

void PermissionAsker::answered(GtkWidget* dialog, int response) {
  auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& q) { return q.second.dialog == dialog; });
  // No open question uses this dialog, for example because it was already answered.
  if (it == open_.end()) return;
  Question question = std::move(it->second);
  // The question is taken out before the requests are answered, so any later request for the same
  // thing opens a new dialog.
  open_.erase(it);
  // Only Allow grants; Deny, a closed window and any other response deny.
  const bool allow = response == ALLOW;
  // Only a choice is kept; a dialog closed without one answers this time only.
  if (response == ALLOW || response == DENY) rules_.answered(question.kinds, allow);
  for (auto& request : question.waiting) answer(request.get(), allow);
  g_signal_handlers_disconnect_by_data(dialog, this);
  if (response != GTK_RESPONSE_NONE) gtk_window_destroy(GTK_WINDOW(dialog));
}

gboolean PermissionAsker::on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<PermissionAsker*>(data);
  WindowEntry* e = self->windows_.of(view);
  if (!e) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  // Its frame's page tells only of clipboard reads among these.
  const bool app_page =
      host::asks_as_app(e->page, self->front_end_, WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) ? "clipboard" : "",
                        host::Clock::now());
  host::PermissionQuestion question;
  // The rules either return a verdict or fill `question` for the dialog.
  if (auto verdict = self->rules_.decide(fact_of(request), app_page, &question)) {
    answer(request, *verdict);
    return TRUE;
  }
  self->ask(std::move(question), request, e->window);
  return TRUE;
}

gboolean PermissionAsker::on_query(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer data) {
  auto* self = static_cast<PermissionAsker*>(data);
  const char* name = webkit_permission_state_query_get_name(query);
  // Returning FALSE for names outside DECIDED_PERMISSIONS leaves those queries to the engine's own
  // handling.
  if (!name || std::ranges::find(DECIDED_PERMISSIONS, std::string_view(name)) == DECIDED_PERMISSIONS.end())
    return FALSE;
  WindowEntry* e = self->windows_.of(view);
  const bool app_page = e && host::asks_as_app(e->page, self->front_end_, "query", host::Clock::now());
  // The rules' state is used as an index, so its values 0, 1 and 2 map to granted, denied and
  // prompt, in that order.
  static constexpr WebKitPermissionState STATES[] = {WEBKIT_PERMISSION_STATE_GRANTED, WEBKIT_PERMISSION_STATE_DENIED,
                                                     WEBKIT_PERMISSION_STATE_PROMPT};
  webkit_permission_state_query_finish(query, STATES[static_cast<int>(self->rules_.state(name, app_page))]);
  return TRUE;
}

}  // namespace tessel::gtk
