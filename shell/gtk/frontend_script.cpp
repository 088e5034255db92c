#include "shell/gtk/frontend_script.hpp"

#include <string>

namespace tessel::gtk {

void add_frontend_script(WebKitUserContentManager* content, const Url& frontend, const char* source) {
  const std::string host_pattern = frontend.scheme + "://" + frontend.host + "/*";
  // The engine takes a null-ended array; host_pattern outlives the call as a local.
  const char* allow[] = {host_pattern.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

}  // namespace tessel::gtk
