// Files dropped on an app window from another program. The engine turns such a drop into a
// list of addresses and gives the page no files, so the window takes file drops itself and
// hands them to the page as a browser would: drag events whose DataTransfer holds the files,
// or the files of the <input type=file> under the pointer. The page reads each file's content
// from the shell's scheme at an address only that drop knows.
#include <cstdio>
#include <string>

#include "shell/base/text.hpp"
#include "shell/core/bridge_script.hpp"

#include "shell/gtk/backend.hpp"

namespace tessel::gtk {
namespace {

constexpr const char* DROP_HOST = "drop";

// Runs in the page with `list` (JSON of [{name, url, modified}], empty while the drag only passes over),
// `type` and the point. Placeholder files stand in while dragging: a page's dragover usually
// looks at the types, and a browser shows no content before the drop either.
constexpr const char* DELIVER = R"js(
const files = JSON.parse(list);
const at = document.elementFromPoint(x, y) || document.body;
const make = (blobs) => {
  const transfer = new DataTransfer();
  blobs.forEach((f) => transfer.items.add(f));
  return transfer;
};
if (type !== 'drop') {
  const transfer = make(files.map((f) => new File([], f.name)));
  at.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer }));
  return;
}
const blobs = await Promise.all(files.map(async (f) => {
  const response = await fetch(f.url);
  if (!response.ok) throw new Error(await response.text());
  const blob = await response.blob();
  return new File([blob], f.name, { type: blob.type, lastModified: f.modified });
}));
const transfer = make(blobs);
if (at instanceof HTMLInputElement && at.type === 'file' && !at.disabled) {
  at.files = at.multiple ? transfer.files : make(blobs.slice(0, 1)).files;
  at.dispatchEvent(new Event('input', { bubbles: true }));
  at.dispatchEvent(new Event('change', { bubbles: true }));
  return;
}
const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer };
at.dispatchEvent(new DragEvent('dragover', init));
at.dispatchEvent(new DragEvent('drop', init));
)js";

struct DroppedFile {
  std::string name;
  std::string path;
  std::int64_t modified_ms = 0;
};

std::vector<DroppedFile> files_of(const GValue* value) {
  std::vector<DroppedFile> out;
  GdkFileList* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  g_autoptr(GSList) files = list ? gdk_file_list_get_files(list) : nullptr;
  for (GSList* l = files; l; l = l->next) {
    g_autofree char* path = g_file_get_path(G_FILE(l->data));
    if (!path) continue;  // not on a local disk
    g_autoptr(GFileInfo) info = g_file_query_info(G_FILE(l->data), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info || g_file_info_get_file_type(info) != G_FILE_TYPE_REGULAR) continue;
    g_autofree char* name = g_file_get_basename(G_FILE(l->data));
    g_autoptr(GDateTime) modified = g_file_info_get_modification_date_time(info);
    out.push_back({name, path, modified ? g_date_time_to_unix(modified) * 1000 : 0});
  }
  return out;
}

void deliver(WebKitWebView* view, const char* type, double x, double y, const std::vector<DroppedFile>& files,
             const std::string& token) {
  Json list = Json::array();
  for (std::size_t i = 0; i < files.size(); ++i)
    list.push_back({{"name", files[i].name},
                    {"url", std::string(BRIDGE_SCHEME) + "://" + DROP_HOST + "/" + token + "/" + std::to_string(i)},
                    {"modified", files[i].modified_ms}});
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  const std::string text = list.dump(-1, ' ', false, Json::error_handler_t::replace);
  g_variant_builder_add(&args, "{sv}", "list", g_variant_new_string(text.c_str()));
  g_variant_builder_add(&args, "{sv}", "type", g_variant_new_string(type));
  g_variant_builder_add(&args, "{sv}", "x", g_variant_new_double(x));
  g_variant_builder_add(&args, "{sv}", "y", g_variant_new_double(y));
  webkit_web_view_call_async_javascript_function(
      view, DELIVER, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (error) std::fprintf(stderr, "could not hand the dropped files to the page: %s\n", error->message);
      },
      nullptr);
}

std::vector<DroppedFile> pending_files(GtkDropTarget* target) {
  const GValue* value = gtk_drop_target_get_value(target);
  return value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST) ? files_of(value) : std::vector<DroppedFile>{};
}

// A drag that, read, holds no files is refused here: addresses of the web, not files, are the
// engine's to take. What a drag holds is known only once read, which may be after it has entered.
bool rejected(GtkDropTarget* target, const std::vector<DroppedFile>& files) {
  if (!gtk_drop_target_get_value(target) || !files.empty()) return false;
  gtk_drop_target_reject(target);
  return true;
}

// The files are looked at once per event, which comes with every move of the pointer.
GdkDragAction on_drag_over(GtkDropTarget* target, double x, double y, gpointer view) {
  const auto files = pending_files(target);
  if (rejected(target, files)) return GdkDragAction{};
  auto* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(target));
  const bool entering = event && gdk_event_get_event_type(event) == GDK_DRAG_ENTER;
  deliver(WEBKIT_WEB_VIEW(view), entering ? "dragenter" : "dragover", x, y, files, "");
  return GDK_ACTION_COPY;
}

void on_drag_leave(GtkDropTarget*, gpointer view) { deliver(WEBKIT_WEB_VIEW(view), "dragleave", 0, 0, {}, ""); }

}  // namespace

gboolean GtkBackend::on_file_drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer view) {
  GtkBackend* self = running();
  auto files = files_of(value);
  if (!self || files.empty()) return FALSE;
  g_autofree char* token = g_uuid_string_random();
  Drop drop{WEBKIT_WEB_VIEW(view), {}};
  for (const auto& f : files) drop.paths.push_back(f.path);
  self->drops_.insert_or_assign(token, std::move(drop));
  deliver(WEBKIT_WEB_VIEW(view), "drop", x, y, files, token);
  return TRUE;
}

// Before the engine's own target, which would take the drop as addresses; drops of anything
// but files still go to the engine.
void GtkBackend::take_file_drops(WebKitWebView* view) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_drop_target_set_preload(target, TRUE);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "enter", G_CALLBACK(on_drag_over), view);
  g_signal_connect(target, "motion", G_CALLBACK(on_drag_over), view);
  g_signal_connect(target, "notify::value", G_CALLBACK(+[](GtkDropTarget* target, GParamSpec*, gpointer) {
                     rejected(target, pending_files(target));
                   }),
                   nullptr);
  g_signal_connect(target, "leave", G_CALLBACK(on_drag_leave), view);
  g_signal_connect(target, "drop", G_CALLBACK(on_file_drop), view);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(target));
}

void GtkBackend::forget_drops_of(WebKitWebView* view) {
  std::erase_if(drops_, [view](const auto& d) { return d.second.view == view; });
}

// tessel://drop/<token>/<n>: the n-th file of that drop, for the page of the view it was
// dropped on, of the app's own origin. False for any other address of the scheme.
bool GtkBackend::serve_dropped_file(WebKitURISchemeRequest* request, const char* origin) {
  g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), DROP_HOST) != 0) return false;
  auto refuse = [&](const char* why) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
    webkit_uri_scheme_request_finish_error(request, error);
    return true;
  };
  g_auto(GStrv) parts = g_strsplit(g_uri_get_path(uri), "/", -1);  // "", token, index
  if (g_strv_length(parts) != 3) return refuse("no such dropped file");
  auto found = drops_.find(parts[1]);
  const auto page_origin = Url::parse(origin ? origin : "");
  if (found == drops_.end() || found->second.view != webkit_uri_scheme_request_get_web_view(request) ||
      !page_origin || !page_origin->same_origin(frontend_url_))
    return refuse("no such dropped file");
  std::size_t index = 0;
  if (!parse_number(parts[2], index) || index >= found->second.paths.size()) return refuse("no such dropped file");

  g_autoptr(GFile) file = g_file_new_for_path(found->second.paths[index].c_str());
  g_autoptr(GError) error = nullptr;
  g_autoptr(GFileInputStream) stream = g_file_read(file, nullptr, &error);
  g_autoptr(GFileInfo) info =
      stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error) : nullptr;
  if (!info) {
    webkit_uri_scheme_request_finish_error(request, error);
    return true;
  }
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), g_file_info_get_size(info));
  g_autofree char* type = g_content_type_guess(g_file_peek_path(file), nullptr, 0, nullptr);
  g_autofree char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  webkit_uri_scheme_response_set_content_type(response, mime ? mime : "application/octet-stream");
  finish_for_caller(request, response, origin);
  return true;
}

}  // namespace tessel::gtk
