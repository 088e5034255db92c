/*
 * Opens URIs with the desktop's default programs and reveals files in the file manager, both
 * without waiting for the outcome. Before a launch, the launch context's environment is reset to
 * the one the process started with. show_in_folder asks the file manager over the session bus and,
 * when that fails, opens the folder through the caller's `open` instead.
 */
#include "shell/glib/programs.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "shell/host/front_end.hpp"
#include "shell/os/environment.hpp"

namespace tessel::glib {
namespace {

// The desktop's programs are the user's: the environment the app was started with, without
// what the backend set for the engine since.
void use_start_environment(GAppLaunchContext* context) {
  const auto start = start_environment();
  auto name_of = [](std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); };
  g_auto(GStrv) now = g_app_launch_context_get_environment(context);
  // Any variable present now but absent at start is removed.
  for (char** entry = now; entry && *entry; ++entry) {
    auto name = name_of(*entry);
    if (std::ranges::none_of(start, [&](const std::string& kept) { return name_of(kept) == name; }))
      g_app_launch_context_unsetenv(context, name.c_str());
  }
  for (const std::string& kept : start) {
    const auto eq = kept.find('=');
    // Entries without '=' are skipped.
    if (eq == std::string::npos) continue;
    g_app_launch_context_setenv(context, kept.substr(0, eq).c_str(), kept.c_str() + eq + 1);
  }
}

}  // namespace

void open_with_desktop(GAppLaunchContext* context, const char* uri) {
  use_start_environment(context);
  g_app_info_launch_default_for_uri_async(
      uri, context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // The copied URI is kept only for the error message and is freed when the callback
        // returns.
        g_autofree char* uri = static_cast<char*>(data);
        g_autoptr(GError) error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
        std::fprintf(stderr, "could not open %s%s: %s\n", uri, host::is_web(uri) ? " in the browser" : "",
                     error->message);
      },
      g_strdup(uri));
}

void show_in_folder(const std::filesystem::path& file, void (*open)(const char* uri)) {
  g_autofree char* folder = g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr);
  g_autofree char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus or a file URI, the folder is opened directly, if it converted.
  if (!bus || !uri) {
    if (folder) open(folder);
    return;
  }
  struct Fallback {
    void (*open)(const char*);
    std::string folder;
  };
  // The array is null-terminated for the variant's string array.
  const char* items[] = {uri, nullptr};
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Owning the Fallback here frees it on every path out of the callback.
        std::unique_ptr<Fallback> fallback(static_cast<Fallback*>(data));
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // No reply means the call failed; the folder is then opened, unless it could not be turned
        // into a URI and so is empty.
        if (!reply && !fallback->folder.empty()) fallback->open(fallback->folder.c_str());
      },
      new Fallback{open, folder ? folder : ""});
}

}  // namespace tessel::glib
