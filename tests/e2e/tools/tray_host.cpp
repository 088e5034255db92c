// A tray host for the end-to-end tests: it takes the StatusNotifierWatcher name on the session
// bus, says a host is there, and prints each item that registers as a JSON line on stdout:
// {"bus": ":1.42", "path": "/StatusNotifierItem/1"}. "{"ready": true}" comes first, once the name
// is its own. The test drives the items itself, with gdbus.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace {

constexpr const char* XML = R"XML(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
 </interface>
</node>)XML";

std::vector<std::string> items;

void method_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  const char* service = nullptr;
  g_variant_get(params, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // A path stands for that object of the caller; a name for its /StatusNotifierItem.
    const bool path = service[0] == '/';
    const std::string name = path ? sender : service;
    const std::string object = path ? service : "/StatusNotifierItem";
    items.push_back(name + object);
    std::printf("{\"bus\": \"%s\", \"path\": \"%s\"}\n", name.c_str(), object.c_str());
    std::fflush(stdout);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", (name + object).c_str()),
                                  nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, gpointer) {
  const std::string n = name;
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (n == "ProtocolVersion") return g_variant_new_int32(0);
  std::vector<const char*> all;
  for (const auto& item : items) all.push_back(item.c_str());
  return g_variant_new_strv(all.data(), static_cast<gssize>(all.size()));
}

}  // namespace

int main() {
  static const BusService service{
      "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", XML, {method_call, get_property, nullptr, {}}};
  serve_on_session_bus(service);
}
