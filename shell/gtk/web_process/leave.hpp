#pragma once
// What the web-process side of the backend and the app's side agree on about an app page's
// main frame leaving the front end's origin (see main_frame_guard.cpp).
namespace tessel::gtk {

// A load the guard turned away is sent here instead, with the address it was bound for, escaped,
// after the '?': WebKit refuses this port before it connects, so the load fails having sent
// nothing, and the app page stays.
inline constexpr const char* LEFT_FRONTEND = "http://127.0.0.1:1/tessel-left?";

// The folder of the bundle, beside the executable's, that holds the guard for WebKit to load.
inline constexpr const char* WEB_PROCESS_PLUGINS = "PlugIns/web-process";

}  // namespace tessel::gtk
