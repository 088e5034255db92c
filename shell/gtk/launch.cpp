#include "shell/gtk/launch.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gtk/gtk.h>

#include "shell/host/front_end.hpp"
#include "shell/os/environment.hpp"

namespace tessel::gtk {
namespace {

// The desktop's programs are the user's: the environment the app was started with, without
// what the backend set for the engine since.
void use_start_environment(GAppLaunchContext* context) {
  const auto start = start_environment();
  auto name_of = [](std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); };
  g_auto(GStrv) now = g_app_launch_context_get_environment(context);
  for (char** entry = now; entry && *entry; ++entry) {
    auto name = name_of(*entry);
    if (std::ranges::none_of(start, [&](const std::string& kept) { return name_of(kept) == name; }))
      g_app_launch_context_unsetenv(context, name.c_str());
  }
  for (const std::string& kept : start) {
    const auto eq = kept.find('=');
    if (eq == std::string::npos) continue;
    g_app_launch_context_setenv(context, kept.substr(0, eq).c_str(), kept.c_str() + eq + 1);
  }
}

}  // namespace

void open_outside(const char* uri) {
  g_autoptr(GAppLaunchContext) context =
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
  use_start_environment(context);
  g_app_info_launch_default_for_uri_async(
      uri, context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autofree char* uri = static_cast<char*>(data);
        g_autoptr(GError) error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
        std::fprintf(stderr, "could not open %s%s: %s\n", uri, host::is_web(uri) ? " in the browser" : "",
                     error->message);
      },
      g_strdup(uri));
}

}  // namespace tessel::gtk
