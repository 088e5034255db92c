#pragma once
// A page's alert, confirm, prompt and beforeunload question as a modal window of the app's own,
// titled with the app's name, in place of the engine's dialog drawn over the page.
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tessel::gtk {

// Shows `dialog` over `parent` and answers it once the user does; `answered(true)` when they
// agreed (OK, Leave), false when they declined or the window went without an answer. `from`, if
// not empty, names the site that asks.
void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const std::string& title,
                        const std::string& from, std::function<void(bool)> answered);

// The script dialog open over `parent`, if any.
GtkWindow* script_dialog_over(GtkWindow* parent);

}  // namespace tessel::gtk
