#pragma once
#include <filesystem>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/loop_call.hpp"
#include "shell/core/shell.hpp"

namespace tessel::gtk {

class Tray;
class Permissions;

// Runs `source` at document start in every frame of the front end's host, and nowhere else.
// The engine's URL patterns leave the port out: a script that must know the whole origin checks it.
void add_frontend_script(WebKitUserContentManager* content, const Url& frontend, const char* source);

// An http or https address.
bool is_web(const char* uri);

// Answers a request to the shell's scheme with `response`, never cached, and readable by the
// calling page at `origin` (none: by nobody).
void finish_for_caller(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response, const char* origin);

class GtkBackend : public Backend {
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
  // A menu entry chosen, in a window's menus or the tray's: Predefined ones are carried out here
  // (on `view` when they edit), the others go to the core.
  void menu_entry_chosen(std::uint32_t id, const std::string& action, WebKitWebView* view);
  void tray_clicked(const TrayClick& click) { hooks_.tray_clicked(click); }
  // `uri` opened by the desktop's program for it (the browser for the web), after the fact:
  // a failure goes to stderr.
  static void open_outside(const char* uri);
  // The backend whose loop runs now, for callbacks that must not keep a pointer to one.
  static GtkBackend* running() { return running_; }

 private:
  struct Entry {
    std::uint64_t id;
    GtkWindow* window;
    WebKitWebView* view;
    bool from_own_server = false;                        // of the page committed last
    bool app_pages = false;                              // opened on the front-end origin
    bool showing_app_page = false;                       // one of the app's own: controls count
    bool app_page_started = false;                       // the load started last is one
    std::string owner;                                   // a pop-up's login window
    std::string app_load;                                // what load_url asked for last
    // The last addresses off the front end that the page's frames were let go to since it
    // committed, and whether a click or key asked: the main frame's is decided once it fails
    // or its response comes.
    std::deque<std::pair<std::string, bool>> leaving;
    // Presses of a button or key in the window, and the last that opened a window or program.
    std::uint64_t presses = 0;
    std::uint64_t presses_used = 0;
    GtkBox* box = nullptr;                               // the menu bar, if any, above the view
    GtkWidget* menubar = nullptr;
    GtkEventController* shortcuts = nullptr;             // the menu bar's keys
    bool close_asked = false;                            // its page is asked whether it may go
    // The page's dialogs: how many came one soon after another, and whether the user stopped them
    // (until another page commits).
    // What its frames said they asked for last, by kind: the frame's origin and when.
    std::map<std::string, std::pair<std::string, gint64>, std::less<>> asked;
    unsigned dialog_run = 0;
    gint64 last_dialog_answered = 0;
    bool dialogs_stopped = false;
    // A window of the app's own pages: not a sign-in site's, nor a pop-up of one. Only these
    // ask before closing, download, take dropped files and carry the pages' menus.
    bool app_window() const { return app_pages && owner.empty(); }
  };
  // Loop thread only.
  Entry* entry(const Window& window);
  Status build_on_loop(const Window& window, const WindowSpec& window_spec);
  Entry& add_window(const Window& window, WebKitWebView* view, const std::string& title, Size size);
  const std::string* label_of(const Entry& e) const;
  // navigation.cpp
  void open_from_app_page(Entry& e, WebKitNavigationAction* action);
  void count_presses(GtkWindow* window);
  bool take_press(Entry& e);
  void open_outside_if_asked(Entry& e, const char* uri, bool asked);
  // Asked for by a document of the front end's origin, as the engine states who asked.
  bool asked_by_frontend(WebKitURIRequest* request) const;
  // That, or an address of the front end's own (its server's, or a blob its pages made).
  bool from_frontend(WebKitURIRequest* request) const;
  bool decide_app_navigation(Entry& e, WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                             const char* uri);
  bool keep_app_page(WebKitWebView* view, const char* uri);
  static gboolean on_frame_asks(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  // The origin of the frame that asked for `kind` just now, when its page said so; then the
  // request the engine passes on is that frame's, not its window's.
  std::optional<std::string> asker(Entry& e, std::string_view kind);
  bool asked_by_other_origin(Entry& e, std::string_view kind);
  bool main_frame_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent load, char* uri, GError* error, gpointer self);
  void prepare_web();
  void guard_main_frames(WebKitWebContext* context);
  void forget_frontend_data();
  void build_pending();
  std::string present_main_window();
  void show_app_page(Entry& e, const std::string& html);
  void retry_if_failed(WebKitWebView* view, const std::string& label, const std::string& uri);
  struct Retry;
  static gboolean on_retry(gpointer retry);
  void release_platform();
  [[noreturn]] void end_without_display();
  WebKitWebView* new_view(bool app_pages);
  static void on_activate(GtkApplication* app, gpointer self);
  static gboolean on_close_request(GtkWindow* window, gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self);
  void release_memory_soon();
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_bridge_request(WebKitURISchemeRequest* request, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_ready_to_show(WebKitWebView* popup, gpointer self);
  static void on_unshown_popup_gone(gpointer self, GObject* popup);
  void forget_unshown_popup(WebKitWebView* popup);
  std::size_t popups_of(const std::string& owner) const;  // shown or being prepared
  Entry* entry_of(WebKitWebView* view);
  static std::optional<Status> refuse_page_menus(const Entry& e, const Window& window);
  // Files dropped from other programs (drops.cpp).
  struct Drop {
    WebKitWebView* view;  // compared only: its window may be gone
    std::vector<std::string> paths;
  };
  void take_file_drops(WebKitWebView* view);
  void forget_drops_of(WebKitWebView* view);
  static gboolean on_file_drop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer view);
  bool serve_dropped_file(WebKitURISchemeRequest* request, const char* origin);
  bool asks_as_app(WebKitWebView* view, Entry*& e, const char* kind);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer self);
  // Closing and quitting that ask the pages first (closing.cpp).
  void watch_closing(Entry& e);
  bool ask_to_close(Entry& e);
  void quit_asking();
  void ask_next_to_quit();
  void page_stays(const Window& window);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);

  // Only one backend runs a loop in a process; Xlib's exit handler and the bridge's scheme
  // handler, which outlive it, reach it through this while it runs.
  static inline GtkBackend* running_ = nullptr;
  LoopCaller loop_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitNetworkSession> session_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitUserContentManager> popup_content_;  // no bridge
  GObjectPtr<WebKitSettings> settings_;
  // The first window's web process, started while the server comes up; see on_activate.
  GObjectPtr<WebKitWebView> prewarm_;
  bool software_only_ = false;
  std::string identifier_;
  Icon default_icon_;
  Url frontend_url_;
  LoopHooks hooks_;
  std::optional<std::string> setup_error_;
  bool activated_ = false;
  bool holding_ = false;
  std::map<std::string, Entry, std::less<>> windows_;
  std::unique_ptr<class Tray> tray_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<class Downloads> downloads_;
  // Pop-ups the engine is still preparing: not windows yet, but their handlers point here.
  std::vector<WebKitWebView*> unshown_popups_;
  std::uint64_t next_popup_ = 0;
  // Windows asked for while the front-end origin's data of an earlier run is being removed.
  bool forgetting_ = false;
  std::vector<std::function<void()>> pending_builds_;
  // Loads to try again later (see retry_if_failed), as their sources' ids.
  std::vector<guint> retries_;
  guint release_memory_ = 0;  // a timeout, once a page has loaded
  // The files of drops, by the token in their addresses.
  std::map<std::string, Drop, std::less<>> drops_;
  std::string product_name_;       // the title of the pages' dialogs
  std::vector<Window> quitting_;   // app windows whose pages are yet to agree to a quit
};

}  // namespace tessel::gtk
