// A desktop notification service for the end-to-end tests: it takes the
// org.freedesktop.Notifications name on the session bus and prints each notification it is
// sent as a JSON line on stdout: {"summary": "...", "body": "..."}. "{"ready": true}" comes
// first, once the name is its own.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bus_service.hpp"

namespace {

// Only GetCapabilities, Notify and GetServerInformation give real answers; the two signals are
// declared but never emitted.
constexpr const char* XML = R"XML(<node>
 <interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
   <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
   <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
   <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
   <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
   <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
 </interface>
</node>)XML";

// Each Notify returns the next id, so the first one returns 1; the replaces_id argument is
// ignored.
guint32 last_id = 0;

void method_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                 GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  if (m == "GetCapabilities") {
    const char* caps[] = {"body", nullptr};
    // Only "body" is advertised, so clients send a body alongside the summary.
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  }
  if (m == "GetServerInformation")
    return g_dbus_method_invocation_return_value(invocation,
                                                 g_variant_new("(ssss)", "notify_host", "tessel", "1", "1.2"));
  if (m == "Notify") {
    const char *summary = nullptr, *body = nullptr;
    // Only the summary and body are kept, as pointers into params that stay valid while params
    // does; the app name, replaces_id, icon, actions, hints and timeout are skipped.
    g_variant_get(params, "(&su&s&s&s^a&s@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr, nullptr,
                  nullptr);
    // Escaping quotes, backslashes and newlines keeps each notification on one line of output.
    g_autofree char* s = g_strescape(summary, nullptr);
    g_autofree char* b = g_strescape(body, nullptr);
    std::printf("{\"summary\": \"%s\", \"body\": \"%s\"}\n", s, b);
    // The line is flushed at once so a test reading the pipe sees it before the reply arrives.
    std::fflush(stdout);
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
  }
  // CloseNotification and any other method get an empty reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

int main() {
  // Static, because serve_on_session_bus keeps a pointer to it for its callbacks.
  static const BusService service{
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", XML, {method_call, nullptr, nullptr, {}}};
  serve_on_session_bus(service);
}
