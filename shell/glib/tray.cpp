/*
 * Publishes each tray icon as two D-Bus objects on the session connection, a StatusNotifierItem
 * and its dbusmenu. One vtable serves both and hands every method call and property read to the
 * icon's Item. Tray::show first asks the watcher whether a host is registered, then registers both
 * objects under numbered paths and asks the watcher to track the item. A later show with the same
 * id updates that Item and emits change signals instead. Menu requests read the icon's MenuModel
 * afresh each time, addressing entries by their id, and removing an icon destroys its Item, which
 * unregisters its objects.
 */
#include "shell/glib/tray.hpp"

#include <vector>


namespace tessel::glib {
namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* NO_HOST =
    "no tray on this desktop: nothing on the session bus shows status icons (org.kde.StatusNotifierWatcher)";

// show registers interfaces[0] for the item and interfaces[1] for the menu, so the order of the
// two interfaces here matters.
constexpr const char* INTERFACES = R"XML(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
 </interface>
</node>)XML";

GDBusNodeInfo* interfaces() {
  // Parsed on first use and shared by every item for the rest of the process.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTERFACES, nullptr);
  return info;
}

// "Ctrl+Shift+S" as the menu protocol's shortcut, [["Control", "Shift", "S"]].
GVariant* shortcut_variant(const std::string& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  // Only "Ctrl" is renamed to the protocol's "Control"; any other modifier and the key go in as
  // given.
  const auto [modifiers, key] = accelerator_parts(accelerator);
  for (const std::string& modifier : modifiers)
    g_variant_builder_add(&keys, "s", modifier == "Ctrl" ? "Control" : modifier.c_str());
  g_variant_builder_add(&keys, "s", key.c_str());
  // One inner array per chord; an accelerator always gives exactly one chord.
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&all, g_variant_builder_end(&keys));
  return g_variant_builder_end(&all);
}

GVariant* entry_properties(const MenuEntry& e) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // A separator carries only its type: no label, enabled state or shortcut.
  if (e.kind == MenuEntry::Kind::Separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(e.text.c_str()));
  g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(e.enabled));
  if (e.kind == MenuEntry::Kind::Submenu)
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  if (e.kind == MenuEntry::Kind::Check) {
    g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    // The toggle state is an int: 1 for checked, 0 for unchecked.
    g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(e.checked ? 1 : 0));
  }
  if (!e.accelerator.empty()) g_variant_builder_add(&props, "{sv}", "shortcut", shortcut_variant(e.accelerator));
  return g_variant_builder_end(&props);
}

// ARGB32 in network byte order, as the item protocol draws it.
GVariant* pixmap(Size size, std::span<const std::uint8_t> rgba) {
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("a(iiay)"));
  // No pixels give an empty array, which is how ToolTip sends no icon of its own.
  if (!rgba.empty()) {
    std::vector<std::uint8_t> argb(rgba.size());
    // Moves each pixel's alpha from last to first: bytes 10 20 30 FF become FF 10 20 30. A
    // trailing partial pixel, when the size is not a multiple of 4, stays zero.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      argb[i] = rgba[i + 3];
      argb[i + 1] = rgba[i];
      argb[i + 2] = rgba[i + 1];
      argb[i + 3] = rgba[i + 2];
    }
    // The bytes are copied into the variant, so argb may go at the end of the block.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&all, "(ii@ay)", size.width, size.height, bytes);
  }
  return g_variant_builder_end(&all);
}

}  // namespace

// One icon's state and the handlers for both of its objects. The vtable's user data points at it,
// so it must not move while registered: it cannot be copied and is held by unique_ptr.
struct Tray::Item {
  using Told = Tray::Told;
  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  // Its objects leave the bus with it.
  ~Item() { unregister(); }

  TrayIcon icon;
  Icon default_icon;
  const Told* told = nullptr;  // the tray's
  // Every icon of the app shares its connection, so each has paths of its own, and the host is
  // given the item's path rather than a bus name.
  std::string item_path, menu_path;
  GDBusConnection* bus = nullptr;
  guint item_object = 0, menu_object = 0;
  // Raised by each changed() and returned with every GetLayout, so the host can tell when its copy
  // is stale.
  guint revision = 1;

  // The entry `id` of the menu, the root being 0.
  const MenuEntry* find(int id, const MenuModel& in) const {
    // Depth first, so when two entries share an id, the first one met wins.
    for (const MenuEntry& e : in) {
      if (static_cast<int>(e.id) == id) return &e;
      if (const MenuEntry* deeper = find(id, e.items)) return deeper;
    }
    return nullptr;
  }
  const MenuModel& menu() const {
    // An icon without a menu answers as an empty menu, so lookups find nothing instead of failing.
    static const MenuModel none;
    return icon.menu ? *icon.menu : none;
  }

  GVariant* layout(int id, const MenuModel& children, GVariant* props, int depth) const {
    GVariantBuilder kids;
    g_variant_builder_init(&kids, G_VARIANT_TYPE("av"));
    // depth counts down one per level, so -1 never reaches 0 and yields the whole tree. Depth 1
    // from the root lists the top entries, each with no children.
    if (depth != 0)
      for (const MenuEntry& e : children)
        g_variant_builder_add(&kids, "v", layout(static_cast<int>(e.id), e.items, entry_properties(e), depth - 1));
    return g_variant_new("(i@a{sv}av)", id, props, &kids);
  }
  GVariant* root_properties() const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }

  GVariant* property(const char* name) const {
    const std::string n = name;
    // Serves both interfaces from one list of names. An unknown name returns null, which the
    // vtable turns into an UnknownProperty error.
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(icon.id.c_str());
    if (n == "Title") return g_variant_new_string(icon.title.c_str());
    if (n == "Status") return g_variant_new_string(icon.visible ? "Active" : "Passive");
    if (n == "WindowId") return g_variant_new_int32(0);
    // These names stay empty: the host is sent pixels only.
    if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName") return g_variant_new_string("");
    if (n == "IconPixmap") {
      if (icon.icon) return pixmap(icon.icon->size, icon.icon->rgba);
      // The default icon's unsigned sizes are cast to the protocol's int.
      return pixmap({static_cast<int>(default_icon.width), static_cast<int>(default_icon.height)}, default_icon.rgba);
    }
    if (n == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", pixmap({}, {}), icon.title.c_str(), icon.tooltip.c_str());
    // True only when the icon has a menu, so an icon without one keeps its left click as Activate.
    if (n == "ItemIsMenu") return g_variant_new_boolean(icon.menu_on_left_click && icon.menu.has_value());
    if (n == "Menu") return g_variant_new_object_path(menu_path.c_str());
    // The menu protocol's own.
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  void clicked(int id) const {
    const MenuEntry* e = find(id, menu());
    // A disabled entry, or an id no longer in the menu, is ignored: the host may send a click for
    // a layout it read before the model changed.
    if (!e || !e->enabled) return;
    told->chosen(e->id, e->action);
  }

  // A method of either interface, called by the tray host.
  void call(const char* method, GVariant* params, GDBusMethodInvocation* invocation) const {
    const std::string m = method;
    // One dispatch serves both objects; the item's and the menu's method names do not overlap.
    if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") return activated(m, params, invocation);
    // Scroll is accepted and does nothing.
    if (m == "Scroll") return g_dbus_method_invocation_return_value(invocation, nullptr);
    if (m == "GetLayout") return get_layout(params, invocation);
    if (m == "GetGroupProperties") return get_group_properties(params, invocation);
    if (m == "GetProperty") return get_property(params, invocation);
    if (m == "Event" || m == "EventGroup") return events(m, params, invocation);
    // Nothing needs preparing before a menu shows, since every request reads the model afresh.
    if (m == "AboutToShow") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    // Null builders give two empty arrays: no updates needed and no id errors.
    if (m == "AboutToShowGroup")
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }

  // The item clicked: Activate for the left button, SecondaryActivate for the middle one,
  // ContextMenu for the right one.
  void activated(const std::string& m, GVariant* params, GDBusMethodInvocation* invocation) const {
    gint32 x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    told->clicked({icon.id, m == "Activate" ? "Left" : m == "SecondaryActivate" ? "Middle" : "Right", {x, y}});
    // An empty reply, since these methods have no out arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void get_layout(GVariant* params, GDBusMethodInvocation* invocation) const {
    gint32 parent = 0, depth = -1;
    // The requested property names are not read: each entry's full property set is sent.
    g_variant_get(params, "(ii^a&s)", &parent, &depth, nullptr);
    GVariant* node = nullptr;
    // Id 0 is the root, which no MenuEntry stands for; it gets its own properties.
    if (parent == 0) {
      node = layout(0, menu(), root_properties(), depth);
    } else if (const MenuEntry* e = find(parent, menu())) {
      node = layout(parent, e->items, entry_properties(*e), depth);
    } else {
      // A parent id not found anywhere in the menu fails the call instead of returning an empty
      // node.
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                        "no such menu entry");
    }
    // The revision is the one changed() last announced, so a reply matches the latest
    // LayoutUpdated.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision, node));
  }

  void get_group_properties(GVariant* params, GDBusMethodInvocation* invocation) const {
    g_autoptr(GVariantIter) ids = nullptr;
    // The property filter is skipped here too, and ids no longer in the menu are left out of the
    // reply instead of failing it.
    g_variant_get(params, "(ai^a&s)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id))
      if (const MenuEntry* e = find(id, menu())) g_variant_builder_add(&out, "(i@a{sv})", id, entry_properties(*e));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  }

  void get_property(GVariant* params, GDBusMethodInvocation* invocation) const {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    const MenuEntry* e = find(id, menu());
    // Looks in the same set that GetLayout sends. For example, "shortcut" on an entry without an
    // accelerator finds nothing and fails with InvalidArgs.
    g_autoptr(GVariant) props = e ? entry_properties(*e) : nullptr;
    g_autoptr(GVariant) value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    if (!value)
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                        "no such property");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  // One event (Event) or several (EventGroup); only "clicked" does anything.
  void events(const std::string& m, GVariant* params, GDBusMethodInvocation* invocation) const {
    gint32 id = 0;
    const char* event = nullptr;
    if (m == "Event") {
      g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
      // The event's data and timestamp are ignored.
      if (std::string(event) == "clicked") clicked(id);
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    g_autoptr(GVariantIter) all = nullptr;
    g_variant_get(params, "(a(isvu))", &all);
    while (g_variant_iter_next(all, "(i&svu)", &id, &event, nullptr, nullptr))
      if (std::string(event) == "clicked") clicked(id);
    // No id errors are reported, even for ids that matched nothing.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", nullptr));
  }

  void changed() {
    // Every change sends every signal, since show does not compare the old icon with the new one;
    // the host re-reads all it shows.
    for (const char* signal : {"NewTitle", "NewIcon", "NewToolTip"})
      g_dbus_connection_emit_signal(bus, nullptr, item_path.c_str(), "org.kde.StatusNotifierItem", signal, nullptr,
                                    nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, item_path.c_str(), "org.kde.StatusNotifierItem", "NewStatus",
                                  g_variant_new("(s)", icon.visible ? "Active" : "Passive"), nullptr);
    // The revision rises before it is sent: the first update sends 2, and a GetLayout after it
    // answers with 2. Parent 0 means the whole menu may have changed.
    g_dbus_connection_emit_signal(bus, nullptr, menu_path.c_str(), "com.canonical.dbusmenu", "LayoutUpdated",
                                  g_variant_new("(ui)", ++revision, 0), nullptr);
  }

  void unregister() {
    // A zero id was never registered, as when show failed partway, so only the objects that did
    // register are taken off the bus.
    if (item_object) g_dbus_connection_unregister_object(bus, item_object);
    if (menu_object) g_dbus_connection_unregister_object(bus, menu_object);
    item_object = menu_object = 0;
  }
};

namespace {

// Shared by both objects of every item; the user data is the Item, whose call and property choose
// by name.
const GDBusInterfaceVTable VTABLE = {
    .method_call = [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation,
                      gpointer item) { static_cast<Tray::Item*>(item)->call(method, params, invocation); },
    .get_property = [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                       gpointer item) -> GVariant* {
      GVariant* value = static_cast<Tray::Item*>(item)->property(name);
      if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
      return value;
    },
    .set_property = nullptr,
    .padding = {},
};

}  // namespace

Tray::Tray(Icon default_icon, Told told) : default_icon_(default_icon), told_(std::move(told)) {}

Tray::~Tray() = default;

Result<GDBusConnection*> Tray::bus() {
  // Fetched once and kept. After a failure bus_ stays empty, so the next show tries again.
  if (!bus_) {
    g_autoptr(GError) error = nullptr;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus_) return fail(std::string(NO_HOST) + ": " + (error ? error->message : "no session bus"));
  }
  return bus_.get();
}

Status Tray::show(const TrayIcon& icon) {
  // An id already shown is updated in place. Its paths stay the same, so the host keeps its item
  // and only re-reads it.
  if (auto found = items_.find(icon.id); found != items_.end()) {
    found->second->icon = icon;
    found->second->changed();
    return {};
  }
  auto bus = this->bus();
  if (!bus) return fail(bus.error());
  // A host must be there to draw it, and say it is.
  g_autoptr(GVariant) registered =
      g_dbus_connection_call_sync(*bus, WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", WATCHER, "IsStatusNotifierHostRegistered"),
                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  // The reply is a (v) wrapping the property. No watcher, no reply within 2000 ms or anything but
  // a true boolean all count as no tray.
  g_autoptr(GVariant) host = registered ? g_variant_get_child_value(registered, 0) : nullptr;
  g_autoptr(GVariant) present = host ? g_variant_get_variant(host) : nullptr;
  if (!present || !g_variant_is_of_type(present, G_VARIANT_TYPE_BOOLEAN) || !g_variant_get_boolean(present))
    return fail(NO_HOST);

  // The objects point at the Item, which lives on the heap, so its address stays the same when the
  // unique_ptr moves into items_.
  auto item = std::make_unique<Item>();
  item->icon = icon;
  item->default_icon = default_icon_;
  item->told = &told_;
  item->bus = *bus;
  // next_ is never reused: an icon shown, removed and shown again gets /StatusNotifierItem/2, not
  // 1.
  const std::string n = std::to_string(++next_);
  item->item_path = "/StatusNotifierItem/" + n;
  item->menu_path = "/MenuBar/" + n;
  g_autoptr(GError) error = nullptr;
  item->item_object = g_dbus_connection_register_object(*bus, item->item_path.c_str(), interfaces()->interfaces[0],
                                                        &VTABLE, item.get(), nullptr, &error);
  // The menu is registered only if the item was; error then holds whichever registration failed.
  if (item->item_object) {
    item->menu_object = g_dbus_connection_register_object(*bus, item->menu_path.c_str(), interfaces()->interfaces[1],
                                                          &VTABLE, item.get(), nullptr, &error);
  }
  g_autoptr(GVariant) told =
      item->menu_object
          ? g_dbus_connection_call_sync(*bus, WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierItem",
                                        g_variant_new("(s)", item->item_path.c_str()), nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error)
          : nullptr;
  // On any failure the Item is destroyed here, and its destructor unregisters whatever objects it
  // got.
  if (!told) return fail(std::string("could not show the tray icon: ") + (error ? error->message : "unknown error"));
  // emplace cannot meet an existing id here, since the lookup above found none.
  items_.emplace(icon.id, std::move(item));
  return {};
}

// Erasing destroys the Item, which takes its objects off the bus, and the watcher gets no call of
// its own. An unknown id does nothing.
void Tray::remove(const std::string& id) { items_.erase(id); }

}  // namespace tessel::glib
