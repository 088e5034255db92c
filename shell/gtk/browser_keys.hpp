#pragma once
// A browser's keys for the app's own windows: reload, back and forward, zoom, find and print.
#include <filesystem>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tessel::gtk {

// Gives `window` the keys, the mouse's back and forward buttons, Ctrl+wheel zoom and a find bar
// at the end of `box`, all acting on `view`; its prints default to the Documents folder. The
// window holds what they need.
void add_browser_keys(GtkWindow* window, GtkBox* box, WebKitWebView* view);

// Where a print to a file goes unless the user picks another place: the Documents folder if
// there is one, else the home folder.
std::filesystem::path print_folder();

// The file name a print of a page titled `title` gets: the title made safe as a file name, or
// "document".
std::string print_file_name(const char* title);

}  // namespace tessel::gtk
