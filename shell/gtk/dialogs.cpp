// Script dialogs as windows of the app's own. The engine waits for the answer: the page stands
// still until webkit_script_dialog_close, which every way out of the window reaches once.
#include "shell/gtk/dialogs.hpp"

#include <utility>

namespace tessel::gtk {
namespace {

constexpr const char* ASKED_KEY = "tessel-script-dialog";

struct Asked {
  WebKitScriptDialog* dialog;  // held until answered
  GtkWindow* window;           // none once it is being destroyed
  GtkEntry* entry = nullptr;   // a prompt's
  GtkCheckButton* stop = nullptr;
  std::function<void(bool, bool)> answered;
};

void answer(Asked& asked, bool agreed) {
  WebKitScriptDialog* dialog = std::exchange(asked.dialog, nullptr);
  if (!dialog) return;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, agreed); break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Unset, the page's prompt() returns null.
      if (agreed) webkit_script_dialog_prompt_set_text(dialog, gtk_editable_get_text(GTK_EDITABLE(asked.entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
  }
  // Told before the page goes on: what the page does next may depend on it (a close that follows).
  if (asked.answered) asked.answered(agreed, asked.stop && gtk_check_button_get_active(asked.stop));
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  if (GtkWindow* window = std::exchange(asked.window, nullptr)) gtk_window_destroy(window);
}

GtkWidget* button(const char* text, Asked* asked, bool agreed) {
  GtkWidget* b = gtk_button_new_with_mnemonic(text);
  g_signal_connect(b, "clicked",
                   agreed ? G_CALLBACK(+[](GtkButton*, gpointer a) { answer(*static_cast<Asked*>(a), true); })
                          : G_CALLBACK(+[](GtkButton*, gpointer a) { answer(*static_cast<Asked*>(a), false); }),
                   asked);
  return b;
}

GtkWidget* label(const std::string& text, bool heading) {
  GtkWidget* l = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(l), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(l), 50);
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  if (heading) gtk_widget_add_css_class(l, "heading");
  return l;
}

// OK (or Leave) and, unless only told, Cancel (or Stay), at the dialog's end; OK is the default.
GtkWidget* add_buttons(GtkBox* box, GtkWindow* window, Asked* asked, WebKitScriptDialogType type) {
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_box_append(GTK_BOX(buttons), button(leaving ? "_Stay" : "_Cancel", asked, false));
  GtkWidget* ok = button(leaving ? "_Leave" : "_OK", asked, true);
  gtk_widget_add_css_class(ok, leaving ? "destructive-action" : "suggested-action");
  gtk_box_append(GTK_BOX(buttons), ok);
  gtk_box_append(box, buttons);
  gtk_window_set_default_widget(window, ok);
  return ok;
}

// Escape, the window's own close and its going with its parent all decline.
void decline_on_close(GtkWindow* window, Asked* asked) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType{}),
                       gtk_callback_action_new(
                           [](GtkWidget*, GVariant*, gpointer a) -> gboolean {
                             answer(*static_cast<Asked*>(a), false);
                             return TRUE;
                           },
                           asked, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer a) -> gboolean {
                     answer(*static_cast<Asked*>(a), false);
                     return TRUE;  // gone already
                   }),
                   asked);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer a) {
                     auto* asked = static_cast<Asked*>(a);
                     asked->window = nullptr;
                     answer(*asked, false);
                   }),
                   asked);
}


// The dialog's words, its prompt's entry and the check box to stop more, in `box`.
void add_content(GtkBox* box, Asked* asked, WebKitScriptDialog* dialog, const host::DialogLook& look) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (!look.from.empty()) gtk_box_append(box, label(look.from + " says:", false));
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    gtk_box_append(box, label(host::LEAVE_HEADING, true));
    gtk_box_append(box, label(host::LEAVE_DETAIL, false));
  } else {
    gtk_box_append(box, label(webkit_script_dialog_get_message(dialog), false));
  }
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    asked->entry = GTK_ENTRY(gtk_entry_new());
    gtk_editable_set_text(GTK_EDITABLE(asked->entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(asked->entry, TRUE);
    gtk_box_append(box, GTK_WIDGET(asked->entry));
  }
  if (look.offer_stop) {
    asked->stop = GTK_CHECK_BUTTON(gtk_check_button_new_with_mnemonic(host::STOP_DIALOGS));
    gtk_box_append(box, GTK_WIDGET(asked->stop));
  }
}

}  // namespace

void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, DialogAsk ask) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  auto* asked = new Asked{webkit_script_dialog_ref(dialog), window, nullptr, nullptr, std::move(ask.answered)};
  g_object_set_data_full(G_OBJECT(window), ASKED_KEY, asked, [](gpointer a) { delete static_cast<Asked*>(a); });
  gtk_window_set_title(window, ask.look.title.c_str());
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, 380, -1);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  for (auto set_margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                          gtk_widget_set_margin_end})
    set_margin(box, 18);
  add_content(GTK_BOX(box), asked, dialog, ask.look);
  GtkWidget* ok = add_buttons(GTK_BOX(box), window, asked, webkit_script_dialog_get_dialog_type(dialog));
  gtk_window_set_child(window, box);
  gtk_window_set_focus(window, asked->entry ? GTK_WIDGET(asked->entry) : ok);
  decline_on_close(window, asked);
  gtk_window_present(window);
}

void answer_unshown(WebKitScriptDialog* dialog) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  else if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  // NB: not closed here: the engine closes it once the handler returns, and closing it inside
  // the handler leaves the engine with a dialog already gone.
}

GtkWindow* script_dialog_over(GtkWindow* parent) {
  GListModel* toplevels = gtk_window_get_toplevels();  // GTK's own
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    g_autoptr(GtkWindow) window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    if (gtk_window_get_transient_for(window) == parent && g_object_get_data(G_OBJECT(window), ASKED_KEY)) return window;
  }
  return nullptr;
}

}  // namespace tessel::gtk
