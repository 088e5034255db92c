#pragma once
// The built-in modules, one file each, which the application installs into its shell.
#include <span>

#include "shell/core/module.hpp"

namespace tessel {

extern const Module APP_MODULE, EVENT_MODULE, IMAGE_MODULE, MENU_MODULE, PATH_MODULE, RESOURCES_MODULE, TRAY_MODULE,
    WEBVIEW_MODULE, WINDOW_MODULE;

// All of them, in the order they hear of pages and windows.
std::span<const Module> builtin_modules();

}  // namespace tessel
