#pragma once
// A page's alert, confirm, prompt and beforeunload question as a modal window of the app's own,
// looking as the host's rules say, in place of the engine's dialog drawn over the page.
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/host/dialogs.hpp"

namespace tessel::gtk {

struct DialogAsk {
  host::DialogLook look;
  // `agreed` when the user said OK or Leave, not when they declined or the window went without
  // an answer; `stop` when they checked the box.
  std::function<void(bool agreed, bool stop)> answered;
};

// Shows `dialog` over `parent` and answers it once the user does.
void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, DialogAsk ask);

// Answers `dialog` without showing it, in the handler that got it, as a page stopped from showing dialogs is
// answered: no to a question, nothing to a prompt, and leave to the leave question, which a
// page that may show no dialogs can no longer ask.
void answer_unshown(WebKitScriptDialog* dialog);

// The script dialog open over `parent`, if any.
GtkWindow* script_dialog_over(GtkWindow* parent);

}  // namespace tessel::gtk
