#pragma once
#include <webkit/webkit.h>

#include "shell/base/url.hpp"

namespace tessel::gtk {

// Runs `source` at document start in every frame of the front end's host, and nowhere else.
// The engine's URL patterns leave the port out: a script that must know the whole origin checks it.
void add_frontend_script(WebKitUserContentManager* content, const Url& frontend, const char* source);

}  // namespace tessel::gtk
