#pragma once
// The one thing the tests' stand-ins for desktop services on the session bus share: taking the
// service's name, serving its one object, and saying "{"ready": true}" on stdout once the name
// is theirs. Never returns.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

struct BusService {
  const char* name;
  const char* object_path;
  const char* xml;  // its one interface
  GDBusInterfaceVTable vtable;
};

[[noreturn]] inline void serve_on_session_bus(const BusService& service) {
  static const BusService* served = &service;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(service.xml, nullptr);
  g_bus_own_name(
      G_BUS_TYPE_SESSION, service.name, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* bus, const char*, gpointer info) {
        g_dbus_connection_register_object(bus, served->object_path, static_cast<GDBusNodeInfo*>(info)->interfaces[0],
                                          &served->vtable, nullptr, nullptr, nullptr);
      },
      [](GDBusConnection*, const char*, gpointer) {
        std::printf("{\"ready\": true}\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char* name, gpointer) {
        std::fprintf(stderr, "could not own %s on the session bus\n", name);
        std::exit(1);
      },
      info, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  std::exit(0);
}
