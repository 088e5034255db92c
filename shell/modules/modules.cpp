/*
 * Gathers the built-in modules into one static array whose lifetime lets the returned span outlive
 * every call.
 */
#include "shell/modules/modules.hpp"

namespace tessel {

std::span<const Module> builtin_modules() {
  static const Module ALL[] = {APP_MODULE,       EVENT_MODULE, IMAGE_MODULE,   MENU_MODULE,  PATH_MODULE,
                               RESOURCES_MODULE, TRAY_MODULE,  WEBVIEW_MODULE, WINDOW_MODULE};
  return ALL;
}

}  // namespace tessel
