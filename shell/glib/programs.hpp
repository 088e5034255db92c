#pragma once
// The desktop's programs, started for the user through GIO.
#include <filesystem>

#include <gio/gio.h>

namespace tessel::glib {

// `uri` opened by the desktop's program for it (the browser for the web), in `context`, with the
// environment the app was started with; after the fact: a failure goes to stderr.
void open_with_desktop(GAppLaunchContext* context, const char* uri);

// The file manager shows `file` selected in its folder; without one on the bus, `open` opens the
// folder as any other address.
void show_in_folder(const std::filesystem::path& file, void (*open)(const char* uri));

}  // namespace tessel::glib
