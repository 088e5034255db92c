#pragma once
// The WebKitGTK backend: GTK windows around WebKit views. It owns the parts that each carry one
// feature (bridge, page loads, pop-ups, closing, permissions, downloads, drops, tray) and hands
// each what it needs; the rules they follow are the host's (shell/host/).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/core/shell.hpp"
#include "shell/glib/gobject_ptr.hpp"
#include "shell/glib/loop_call.hpp"
#include "shell/gtk/window_entry.hpp"
#include "shell/host/desktop.hpp"

namespace tessel::glib {
class Tray;
}  // namespace tessel::glib

namespace tessel::gtk {

class Bridge;
class Closing;
class Downloads;
class FileDrops;
class PageLoads;
class PermissionAsker;
class Popups;

class GtkBackend : public Backend, public host::Desktop {
 public:
  GtkBackend();
  ~GtkBackend() override;

  Status prepare(const Config& config) override;
  Status run(const Config& config, LoopHooks hooks) override;
  Status on_loop(std::function<void()> job) override;
  Status build_window(const Window& window, const WindowSpec& window_spec) override;
  Status close_window(const Window& window) override;
  Status destroy_window(const Window& window) override;
  Result<std::vector<CookieRecord>> cookies(const Window& window, const Url& url) override;
  Result<std::filesystem::path> resource_dir() override;
  void run_script(const Window& window, const std::string& script) override;
  Result<WindowFacts> window_facts(const Window& window) override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Position> cursor_position() override;
  Theme theme() override;
  Status toggle_maximize(const Window& window) override;
  Status toggle_devtools(const Window& window) override;
  Status show_page(const Window& window, const std::string& html) override;
  Status load_url(const Window& window, const Url& url) override;
  Result<Image> decode_image(std::span<const std::uint8_t> bytes) override;
  Status set_window_menu(const Window& window, const std::optional<MenuModel>& menu) override;
  Status popup_menu(const Window& window, const MenuModel& menu, std::optional<Position> at) override;
  Status show_tray(const TrayIcon& icon) override;
  void remove_tray(const std::string& id) override;

  void open_outside(const std::string& uri) override;
  bool ask_page_to_leave(const Window& window) override;
  void quit() override;

 private:
  // Loop thread only.
  Result<WindowEntry*> entry(const Window& window);
  Status build_on_loop(const Window& window, const WindowSpec& window_spec);
  WindowEntry& add_window(const Window& window, WebKitWebView* view, const std::string& title, Size size,
                          host::WindowKind kind);
  void prepare_web();
  void guard_main_frames(WebKitWebContext* context);
  void forget_frontend_data();
  void build_pending();
  std::string present_main_window();
  void show_app_page(WindowEntry& e, const std::string& html);
  void release_platform();
  [[noreturn]] void end_without_display();
  WebKitWebView* new_view(bool app_pages);
  // A menu entry chosen, in a window's menus or the tray's: Predefined ones are carried out here
  // (on `view` when they edit), the others go to the core once GTK is done with the menu.
  void menu_chosen(std::uint32_t id, const std::string& action, WebKitWebView* view);
  static void on_activate(GtkApplication* app, gpointer self);
  static gboolean on_close_request(GtkWindow* window, gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);

  glib::LoopCaller loop_;
  glib::GObjectPtr<GtkApplication> app_;
  glib::GObjectPtr<WebKitNetworkSession> session_;
  glib::GObjectPtr<WebKitUserContentManager> content_;
  glib::GObjectPtr<WebKitUserContentManager> popup_content_;  // no bridge
  glib::GObjectPtr<WebKitSettings> settings_;
  // The first window's web process, started while the server comes up; see on_activate.
  glib::GObjectPtr<WebKitWebView> prewarm_;
  bool software_only_ = false;
  std::string identifier_;
  std::string product_name_;
  Icon default_icon_;
  Url frontend_url_;
  LoopHooks hooks_;
  std::optional<std::string> setup_error_;
  bool activated_ = false;
  bool holding_ = false;
  WindowList windows_;
  // Windows asked for while the front-end origin's data of an earlier run is being removed.
  bool forgetting_ = false;
  std::vector<std::function<void()>> pending_builds_;
  std::unique_ptr<FileDrops> drops_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<PageLoads> loads_;
  std::unique_ptr<Popups> popups_;
  std::unique_ptr<Closing> closing_;
  std::unique_ptr<PermissionAsker> permissions_;
  std::unique_ptr<Downloads> downloads_;
  std::unique_ptr<glib::Tray> tray_;
  Lifeline<GtkBackend> life_{this};
};

}  // namespace tessel::gtk
