#include "shell/gtk/menus.hpp"

#include <string>
#include <utility>
#include <vector>

#include "shell/glib/gobject_ptr.hpp"

namespace tessel::gtk {
namespace {

// "Ctrl+Shift+S" as GTK writes it, "<Control><Shift>s".
std::string gtk_accelerator(const std::string& accelerator) {
  static const std::pair<const char*, const char*> MODIFIERS[] =
      {{"Ctrl", "<Control>"}, {"Shift", "<Shift>"}, {"Alt", "<Alt>"}, {"Super", "<Super>"}};
  static const std::pair<const char*, const char*> KEYS[] =
      {{"Space", "space"},        {"Enter", "Return"}, {"Backspace", "BackSpace"}, {"PageUp", "Page_Up"},
       {"PageDown", "Page_Down"}, {"Plus", "plus"},    {"Minus", "minus"},         {"Equal", "equal"},
       {"Comma", "comma"},        {"Period", "period"}};
  const auto [modifiers, key] = accelerator_parts(accelerator);
  std::string out;
  for (const std::string& modifier : modifiers)
    for (const auto& [name, gtk] : MODIFIERS)
      if (modifier == name) out += gtk;
  for (const auto& [name, gtk] : KEYS)
    if (key == name) return out + gtk;
  if (key.size() == 1) return out + static_cast<char>(g_ascii_tolower(key[0]));
  return out + key;
}

// What an entry's action knows: which entry, and what a Predefined one does.
struct Chosen {
  std::uint32_t id;
  std::string action;
  WebKitWebView* view;  // not held: the window holds the actions and the view alike
  std::shared_ptr<const MenuChosen> chosen;
};

// Builds GLib menus and, on one action group, the actions of their entries. It holds the group;
// a window it is given to holds it too.
class MenuBuilder {
 public:
  MenuBuilder(const char* group, WebKitWebView* view, MenuChosen chosen)
      : group_(group), view_(view), chosen_(std::make_shared<const MenuChosen>(std::move(chosen))) {}

  glib::GObjectPtr<GMenu> build(const MenuModel& model) {
    glib::GObjectPtr<GMenu> menu(g_menu_new());
    glib::GObjectPtr<GMenu> section(g_menu_new());
    for (const MenuEntry& e : model) {
      if (e.kind == MenuEntry::Kind::Separator) {
        // GLib's menus separate sections, not entries.
        close_section(menu.get(), std::exchange(section, glib::GObjectPtr<GMenu>(g_menu_new())));
        continue;
      }
      if (e.kind == MenuEntry::Kind::Submenu) {
        g_menu_append_submenu(section.get(), e.text.c_str(), G_MENU_MODEL(build(e.items).get()));
        continue;
      }
      g_autoptr(GMenuItem) item = entry_item(e);
      g_menu_append_item(section.get(), item);
    }
    close_section(menu.get(), std::move(section));
    return menu;
  }

  GSimpleActionGroup* actions() const { return actions_.get(); }
  // The keys of the entries that have one, for a shortcut controller.
  GtkEventController* shortcuts() const {
    GtkEventController* controller = gtk_shortcut_controller_new();
    // Before the web view sees the key, so that the menu's Copy is the one that copies.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_GLOBAL);
    for (const auto& [accel, action] : keys_) {
      GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
      if (!trigger) continue;
      gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
                                           gtk_shortcut_new(trigger, gtk_named_action_new(action.c_str())));
    }
    return controller;
  }

 private:
  static void close_section(GMenu* menu, glib::GObjectPtr<GMenu> section) {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
  }

  // The menu item of an entry that does something, and its action in the group.
  GMenuItem* entry_item(const MenuEntry& e) {
    const std::string name = "item-" + std::to_string(e.id);
    g_autoptr(GSimpleAction)
        action = e.kind == MenuEntry::Kind::Check
                     ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(e.checked))
                     : g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, e.enabled);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          auto* chosen = static_cast<Chosen*>(data);
          (*chosen->chosen)(chosen->id, chosen->action, chosen->view);
        }),
        new Chosen{e.id, e.action, view_, chosen_}, [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); },
        GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action));

    const std::string detailed = std::string(group_) + "." + name;
    GMenuItem* item = g_menu_item_new(e.text.c_str(), detailed.c_str());
    if (!e.accelerator.empty()) {
      const std::string accel = gtk_accelerator(e.accelerator);
      g_menu_item_set_attribute(item, "accel", "s", accel.c_str());
      if (e.enabled) keys_.emplace_back(accel, detailed);
    }
    if (e.icon) {
      g_autoptr(GBytes) pixels = g_bytes_new(e.icon->rgba.data(), e.icon->rgba.size());
      g_autoptr(GdkTexture) texture = gdk_memory_texture_new(e.icon->size.width, e.icon->size.height,
                                                             GDK_MEMORY_R8G8B8A8, pixels, e.icon->size.width * 4);
      g_menu_item_set_icon(item, G_ICON(texture));
    }
    return item;
  }

  const char* group_;
  WebKitWebView* view_;
  std::shared_ptr<const MenuChosen> chosen_;
  glib::GObjectPtr<GSimpleActionGroup> actions_{g_simple_action_group_new()};
  std::vector<std::pair<std::string, std::string>> keys_;
};


// A sign-in site's window (or its pop-up) carries no menu of the pages: its keys would be taken
// before the site's page sees them, typed passwords included.
std::optional<Status> refuse_page_menus(const WindowEntry& e, const Window& window) {
  if (e.page.app_window()) return std::nullopt;
  return fail("window `" + window.label + "` shows a sign-in site and carries no menu of the pages");
}

}  // namespace

bool edit(const std::string& action, WebKitWebView* view) {
  static const std::pair<const char*, const char*> EDITING[] = {{"cut", WEBKIT_EDITING_COMMAND_CUT},
                                                                {"copy", WEBKIT_EDITING_COMMAND_COPY},
                                                                {"paste", WEBKIT_EDITING_COMMAND_PASTE},
                                                                {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
  for (const auto& [name, command] : EDITING)
    if (action == name) {
      if (view) webkit_web_view_execute_editing_command(view, command);
      return true;
    }
  return false;
}

Status set_menu_bar(WindowEntry& entry, const Window& window, const std::optional<MenuModel>& model,
                    MenuChosen chosen) {
  auto* e = &entry;
  if (e->menubar) gtk_box_remove(e->box, std::exchange(e->menubar, nullptr));
  if (e->shortcuts) gtk_widget_remove_controller(GTK_WIDGET(e->window), std::exchange(e->shortcuts, nullptr));
  gtk_widget_insert_action_group(GTK_WIDGET(e->window), "menu", nullptr);
  if (!model) return {};
  if (auto refused = refuse_page_menus(*e, window)) return *refused;
  MenuBuilder builder("menu", e->view, std::move(chosen));
  auto menu = builder.build(*model);
  gtk_widget_insert_action_group(GTK_WIDGET(e->window), "menu", G_ACTION_GROUP(builder.actions()));
  e->menubar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(menu.get()));
  gtk_box_prepend(e->box, e->menubar);
  e->shortcuts = builder.shortcuts();
  gtk_widget_add_controller(GTK_WIDGET(e->window), e->shortcuts);
  return {};
}

Status show_popup_menu(WindowEntry& entry, const Window& window, const MenuModel& model, Position at,
                       MenuChosen chosen) {
  auto* e = &entry;
  if (auto refused = refuse_page_menus(*e, window)) return *refused;
  MenuBuilder builder("popup", e->view, std::move(chosen));
  auto menu = builder.build(model);
  gtk_widget_insert_action_group(GTK_WIDGET(e->window), "popup", G_ACTION_GROUP(builder.actions()));
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu.get()));
  gtk_widget_set_parent(popover, GTK_WIDGET(e->box));
  double x = at.x, y = at.y;
  gtk_widget_translate_coordinates(GTK_WIDGET(e->view), GTK_WIDGET(e->box), x, y, &x, &y);
  const GdkRectangle point{static_cast<int>(x), static_cast<int>(y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  // Gone once closed; its entries' actions stay on the window until the next pop-up. The idle
  // call holds the popover until it has run (or is dropped with the loop): the window may be
  // gone by then.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer p) {
                           gtk_widget_unparent(GTK_WIDGET(p));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(p), g_object_unref);
                   }),
                   nullptr);
  gtk_popover_popup(GTK_POPOVER(popover));
  return {};
}

}  // namespace tessel::gtk
