#pragma once
// What the web-process side of the backend and the app's side agree on (see main_frame_guard.cpp):
// an app page's main frame leaving the front end's origin, and which frame asks for what.
#include <array>
#include <string_view>

namespace tessel::gtk {

// A load the guard turned away is sent here instead, with the address it was bound for, escaped,
// after the '?': WebKit refuses this port before it connects, so the load fails having sent
// nothing, and the app page stays.
inline constexpr const char* LEFT_FRONTEND = "http://127.0.0.1:1/tessel-left?";

// The message a frame's page sends the app just before it shows a dialog, reads the clipboard or
// asks about a permission: ("dialog" | "clipboard" | "query", the frame's origin). The engine's
// own requests for these do not say which frame asks.
inline constexpr const char* FRAME_ASKS = "tessel-frame-asks";

// The permission names pages query (navigator.permissions) that the app answers itself, for the
// frame that asks; the engine answers the others.
inline constexpr std::array<std::string_view, 6> DECIDED_PERMISSIONS =
    {"notifications", "geolocation", "camera", "microphone", "display-capture", "storage-access"};

// The folder of the bundle, beside the executable's, that holds the guard for WebKit to load.
inline constexpr const char* WEB_PROCESS_PLUGINS = "PlugIns/web-process";

}  // namespace tessel::gtk
