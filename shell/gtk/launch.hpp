#pragma once
// Programs of the desktop's, started for the user.

namespace tessel::gtk {

// `uri` opened by the desktop's program for it (the browser for the web), after the fact: a
// failure goes to stderr. It starts on this display, with the environment the app was started with.
void open_outside(const char* uri);

}  // namespace tessel::gtk
