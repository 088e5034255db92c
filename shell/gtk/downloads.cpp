// The engine's downloads carried through the host's steps (shell/host/downloads.hpp), and the
// bar that shows them.
#include "shell/gtk/downloads.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "shell/glib/gobject_ptr.hpp"
#include "shell/glib/programs.hpp"
#include "shell/gtk/launch.hpp"
#include "shell/host/downloads.hpp"

namespace tessel::gtk {

namespace fs = std::filesystem;

// One download and its row in the bar, owned by Downloads::jobs_ and passed as data to each signal
// and timer, which are disconnected or removed before it is freed.
struct Downloads::Job {
  Downloads* owner;
  glib::GObjectPtr<WebKitDownload> download;
  // Weak, so a closed window's box reads as null and the download goes on without a row.
  glib::WeakRef box;  // the window's
  host::DownloadSteps steps;
  // Set once the engine has reported the end, so that ~Downloads leaves the download alone.
  bool ended = false;
  guint progress_timer = 0;
  guint dismiss_timer = 0;
  // Monotonic microseconds, compared with SHOW_PROGRESS_AFTER to keep short downloads out of the
  // bar.
  gint64 started = g_get_monotonic_time();
  // The bar's row and its parts; the window owns them, and they are nulled when it drops them.
  GtkWidget* row = nullptr;
  GtkLabel* label = nullptr;
  GtkProgressBar* progress = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* reveal = nullptr;
  GtkWidget* dismiss = nullptr;

  Job(Downloads* o, WebKitDownload* d, GtkBox* b)
      : owner(o), download(glib::GObjectPtr<WebKitDownload>(g_object_ref(d))), box(b) {}
  // The row's weak pointer is dropped first, since the row may outlive this Job and would
  // otherwise null a field in freed memory.
  ~Job() {
    g_signal_handlers_disconnect_by_data(download.get(), this);
    if (progress_timer) g_source_remove(progress_timer);
    if (dismiss_timer) g_source_remove(dismiss_timer);
    if (row) {
      g_object_remove_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&row));
      if (GtkWidget* parent = gtk_widget_get_parent(row)) gtk_box_remove(GTK_BOX(parent), row);
    }
  }

  // Needs the row made; the swapped connection hands the clicked callback the Job as its only
  // argument.
  GtkWidget* button(const char* text, GCallback clicked) {
    GtkWidget* b = gtk_button_new_with_mnemonic(text);
    gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
    g_signal_connect_swapped(b, "clicked", clicked, this);
    gtk_box_append(GTK_BOX(row), b);
    return b;
  }

  // The row in its window's bar, made the first time it is needed; none once the window is gone.
  bool ensure_row() {
    if (row) return true;
    // A strong reference held to the end, so the box cannot go while the row is being built.
    auto alive = box.get();
    if (!alive) return false;
    row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // Nulls row when the window drops it; the next call then builds a new row if the box still
    // lives.
    g_object_add_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&row));
    gtk_widget_add_css_class(row, "toolbar");
    for (auto margin : {gtk_widget_set_margin_start, gtk_widget_set_margin_end}) margin(row, 8);
    // Selectable, so that its text (a file's name) can be copied.
    label = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_selectable(label, TRUE);
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(label, 0);
    gtk_widget_set_hexpand(GTK_WIDGET(label), TRUE);
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(label));
    progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_widget_set_valign(GTK_WIDGET(progress), GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(GTK_WIDGET(progress), 160, -1);
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(progress));
    // The steps hear of the cancel before the engine is told.
    cancel = button("_Cancel", G_CALLBACK(+[](Job* job) {
                      job->steps.cancelled();
                      webkit_download_cancel(job->download.get());
                    }));
    open = button("_Open", G_CALLBACK(+[](Job* job) {
                    // A saved path that cannot become a file URI opens nothing.
                    g_autofree char* uri = g_filename_to_uri(job->steps.saved().c_str(), nullptr, nullptr);
                    if (uri) open_outside(uri);
                  }));
    reveal = button("Show in _Folder",
                    G_CALLBACK(+[](Job* job) { glib::show_in_folder(job->steps.saved(), open_outside); }));
    // Frees this Job; its destructor takes the row out of the bar.
    dismiss = button("_Dismiss", G_CALLBACK(+[](Job* job) { job->owner->forget(job); }));
    gtk_box_append(GTK_BOX(alive.get()), row);
    return true;
  }

  void show_progress() {
    if (!ensure_row()) return;
    const guint64 received = webkit_download_get_received_data_length(download.get());
    WebKitURIResponse* response = webkit_download_get_response(download.get());
    // An unknown length counts as zero: 512 of 2048 bytes fills a quarter of the bar, while with
    // no total it only pulses.
    const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    const std::string text = steps.progress_text(received, total);
    // Setting it afresh would undo what the user selected in it.
    if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
    // std::min keeps the fraction at 1 when more arrives than the response announced.
    if (total) gtk_progress_bar_set_fraction(progress, std::min(1.0, static_cast<double>(received) / total));
    else gtk_progress_bar_pulse(progress);
    for (GtkWidget* w : {GTK_WIDGET(progress), cancel}) gtk_widget_set_visible(w, TRUE);
    for (GtkWidget* w : {open, reveal, dismiss}) gtk_widget_set_visible(w, FALSE);
  }

  // The outcome, which stays until dismissed or for a while.
  void show_outcome(const std::string& text, bool saved_ok) {
    // Stopped first, so the timer cannot turn the row back to progress over the outcome.
    if (progress_timer) g_source_remove(std::exchange(progress_timer, 0));
    // With no window to show it in, the Job is dropped at once.
    if (!ensure_row()) return owner->forget(this);
    gtk_label_set_text(label, text.c_str());
    for (GtkWidget* w : {GTK_WIDGET(progress), cancel}) gtk_widget_set_visible(w, FALSE);
    for (GtkWidget* w : {open, reveal}) gtk_widget_set_visible(w, saved_ok);
    gtk_widget_set_visible(dismiss, TRUE);
    // The row goes after OUTCOME_STAYS seconds unless dismissed sooner.
    dismiss_timer = g_timeout_add_seconds(
        host::OUTCOME_STAYS.count(),
        [](gpointer data) {
          auto* job = static_cast<Job*>(data);
          // Zeroed before forget, so the destructor does not remove the source that is ending.
          job->dismiss_timer = 0;
          job->owner->forget(job);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // TRUE claims the choice of path; with no destination from the steps the download is cancelled.
  static gboolean on_decide_destination(WebKitDownload* download, const char* suggested, Job* job) {
    auto destination = job->steps.destination(suggested ? suggested : "");
    if (destination) webkit_download_set_destination(download, destination->c_str());
    else webkit_download_cancel(download);
    return TRUE;
  }

  // Only tells the steps; the engine emits finished after a failure, and the outcome is shown
  // there.
  static void on_failed(WebKitDownload*, GError* error, Job* job) { job->steps.failed(error ? error->message : ""); }

  static void on_finished(WebKitDownload*, Job* job) {
    job->ended = true;
    auto outcome = job->steps.finished();
    // No outcome means nothing to show, and the Job goes.
    if (!outcome) return job->owner->forget(job);
    job->show_outcome(outcome->text, outcome->saved);
  }
};

Downloads::Downloads(WebKitNetworkSession* session, WindowBox window_box)
    : session_(session), window_box_(std::move(window_box)) {
  g_signal_connect(session_, "download-started", G_CALLBACK(on_started), this);
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(session_, this);
  // Running jobs are disconnected before cancelling, so the engine's answer to the cancel reaches
  // no Job about to be freed; the steps then abandon it.
  for (auto& job : jobs_) {
    if (job->ended) continue;
    g_signal_handlers_disconnect_by_data(job->download.get(), job.get());
    webkit_download_cancel(job->download.get());
    job->steps.abandon();
  }
  jobs_.clear();
}

void Downloads::forget(Job* job) {
  std::erase_if(jobs_, [job](const auto& j) { return j.get() == job; });
}

void Downloads::on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  // Without a view or request the download is refused with an empty reason, which prints no colon.
  auto box = view && request ? self->window_box_(view, request) : Result<GtkBox*>(fail(""));
  if (!box) {
    std::fprintf(stderr, "download refused: %s%s%s\n", request ? webkit_uri_request_get_uri(request) : "",
                 box.error().empty() ? "" : ": ", box.error().c_str());
    webkit_download_cancel(download);
    return;
  }
  // The engine is told never to write over an existing file.
  webkit_download_set_allow_overwrite(download, FALSE);
  // The Job lives on the heap, so its address stays put as jobs_ grows and can serve as signal
  // data.
  auto* job = self->jobs_.emplace_back(std::make_unique<Job>(self, download, *box)).get();
  g_signal_connect(download, "decide-destination", G_CALLBACK(Job::on_decide_destination), job);
  g_signal_connect(download, "failed", G_CALLBACK(Job::on_failed), job);
  g_signal_connect(download, "finished", G_CALLBACK(Job::on_finished), job);
  // Polls every PROGRESS_EVERY milliseconds; SHOW_PROGRESS_AFTER is scaled by 1000 to match the
  // microsecond clock, so with 500 a download shows from its first tick past half a second.
  job->progress_timer = g_timeout_add(
      host::PROGRESS_EVERY.count(),
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (g_get_monotonic_time() - job->started >= host::SHOW_PROGRESS_AFTER.count() * 1000) job->show_progress();
        return G_SOURCE_CONTINUE;
      },
      job);
}

}  // namespace tessel::gtk
