#pragma once
// The desktop web-view shell: the one interface app/, server/ and login/ use. All platform code
// sits behind `Backend`; shell/gtk/ holds the WebKitGTK one, and tests bring an in-memory one.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "shell/core/config.hpp"
#include "shell/base/cookie.hpp"
#include "shell/base/result.hpp"
#include "shell/base/url.hpp"
#include "shell/core/windows.hpp"

namespace tessel {

using Json = nlohmann::json;

struct Position {
  int x = 0;
  int y = 0;
  bool operator==(const Position&) const = default;
};

struct Monitor {
  std::optional<std::string> name;  // the connector, when the system names one
  Size size;
  Position position;
  double scale_factor = 1;
};

enum class Theme { Light, Dark };

// What a window is like now, as the platform reports it.
struct WindowFacts {
  std::string title;
  Size inner_size;             // of its web view
  Size outer_size;             // of the whole window
  Position webview_position;   // of the web view, in the window
  // On the screen; none where the system does not tell (Wayland).
  std::optional<Position> inner_position, outer_position;
  double scale_factor = 1;
  bool fullscreen = false, maximized = false, minimized = false, focused = false, decorated = true,
       resizable = true, maximizable = true, minimizable = true, closable = true, visible = true, enabled = true,
       always_on_top = false;
  std::optional<Monitor> monitor;  // the one it is on
};

// Pixels as rows of RGBA bytes, top to bottom, not premultiplied.
struct Image {
  Size size;
  std::vector<std::uint8_t> rgba;
};

// A menu as the platform shows it: what the pages built, at one moment.
struct MenuEntry {
  enum class Kind { Item, Check, Submenu, Separator, Predefined } kind = Kind::Item;
  std::uint32_t id = 0;           // chosen entries are reported by it
  std::string text;
  bool enabled = true;
  bool checked = false;           // Check
  // "Ctrl+Shift+S": modifiers among Ctrl, Shift, Alt, Super, then one key; empty for none.
  std::string accelerator;
  std::shared_ptr<const Image> icon;
  // Predefined: what it does, one of "cut", "copy", "paste", "select-all", "quit".
  std::string action;
  std::vector<MenuEntry> items;   // Submenu
};
using MenuModel = std::vector<MenuEntry>;

// An entry's accelerator taken apart: "Ctrl+Shift+S" is {"Ctrl", "Shift"} and "S".
struct AcceleratorParts {
  std::vector<std::string> modifiers;
  std::string key;
};
AcceleratorParts accelerator_parts(std::string_view accelerator);

// A status icon in the desktop's tray.
struct TrayIcon {
  std::string id;
  std::shared_ptr<const Image> icon;  // none: the application's icon
  std::string tooltip;
  std::string title;
  bool visible = true;
  bool menu_on_left_click = true;     // a left click opens the menu, when there is one
  std::optional<MenuModel> menu;
};

// A click on a tray icon.
struct TrayClick {
  std::string id;
  std::string button;  // "Left", "Middle", "Right"
  Position position;
};

enum class RunEventKind { Ready, WindowCloseRequested, WindowDestroyed, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind;
  std::string label;  // the window's, for window events
};

// One call from a page, after the access check let it through.
struct Invoke {
  std::string command;
  Json args;
  std::string window_label;
  std::string webview_label;
};
using InvokeResult = std::expected<Json, std::string>;

// How deep a call's arguments may nest. Copying and writing JSON recurse once per level, so a
// page could otherwise overflow the loop thread's stack with a body of a few MiB.
inline constexpr int MAX_ARGS_DEPTH = 128;

// The largest request body a call may have. No call needs more than a fraction of it; a page
// that sends hundreds of MiB would otherwise hold the loop thread (and every window) while the
// body is copied, parsed and, for an event, written into every page.
inline constexpr std::size_t MAX_CALL_BODY = 4 << 20;
inline constexpr const char* BODY_TOO_LARGE = "invalid request body: larger than 4 MiB";

// A call's request body as its arguments: JSON, nested no deeper than MAX_ARGS_DEPTH.
Result<Json> parse_call_args(std::string_view body);

// Who answers at the front-end address now.
struct FrontendOwner {
  bool own_server = false;              // the server the application started, or one of its processes
  std::optional<std::string> taken_by;  // another program holds the address: what to tell the user
};

// A page of the application's own, not served from the front-end address: a heading and a text.
std::string notice_page(std::string_view heading, std::string_view text);

// What the backend tells the shell's core while its loop runs. All calls arrive on the loop thread.
struct LoopHooks {
  std::function<Status()> ready;  // once, when the loop turns; an error ends the loop
  // A window gone is told here before its label is free for another.
  std::function<void(const RunEvent&)> event;
  // A page's call as the bridge received it, before any check.
  std::function<InvokeResult(const Caller&, const std::string& key, Json args)> page_call;
  // Before a web view loads `uri`: the page to show instead, when what answers there must not
  // be shown at all.
  std::function<std::optional<std::string>(std::string_view uri)> refuse_load;
  // Once the web view `label` has committed `uri`: whether its page may count as the
  // application's own, which `Caller::from_own_server` then says for every call from that view.
  // The old page's listeners and resources are gone.
  std::function<bool(const std::string& label, std::string_view uri)> page_committed;
  // A window the backend makes on its own (a page's pop-up): its label, or an error when taken.
  std::function<Result<Window>(const std::string& label)> add_window;
  // The user chose the menu entry `id` (not a Predefined one, which the backend carries out).
  std::function<void(std::uint32_t id)> menu_chosen;
  std::function<void(const TrayClick&)> tray_clicked;
};

// The platform: windows, web views, cookies, the bridge's transport and what the system
// tells of screens. Labels, events, resources and the modules' operations are the core's.
// Every method may be called from any thread unless it says otherwise; the backend carries
// the work over to its event loop and waits for the answer.
class Backend {
 public:
  virtual ~Backend() = default;
  // Called once when the application is built, on the thread that will run the loop.
  virtual Status prepare(const Config&) { return {}; }
  // Runs the event loop on the calling thread until the application ends.
  // Returns the error of `hooks.ready`, if it gave one.
  virtual Status run(const Config& config, LoopHooks hooks) = 0;
  // Runs `job` on the loop thread and waits for it; in place on the loop thread. An error,
  // without running it, once the loop has ended.
  virtual Status on_loop(std::function<void()> job) = 0;
  // Builds `window`, whose label the core has taken for it.
  virtual Status build_window(const Window& window, const WindowSpec& window_spec) = 0;
  // The same path as the user's close button.
  virtual Status close_window(const Window& window) = 0;
  // Destroys the window now; its label is free when this returns.
  virtual Status destroy_window(const Window& window) = 0;
  // Blocks until the loop answers. Never call it on the loop thread.
  virtual Result<std::vector<CookieRecord>> cookies(const Window& window, const Url& url) = 0;
  virtual Result<std::filesystem::path> resource_dir() = 0;

  // Loop thread only.
  // Runs `script` in the top frame of the web view of `window`.
  virtual void run_script(const Window&, const std::string& /*script*/) {}
  virtual Result<WindowFacts> window_facts(const Window&) { return fail("this shell has no windows"); }
  virtual std::vector<Monitor> monitors() { return {}; }
  virtual std::optional<Monitor> primary_monitor() { return std::nullopt; }
  virtual std::optional<Position> cursor_position() { return std::nullopt; }
  virtual Theme theme() { return Theme::Light; }
  virtual Status toggle_maximize(const Window&) { return fail("this shell has no windows"); }
  virtual Status toggle_devtools(const Window&) { return fail("this shell has no developer tools"); }
  // PNG, JPEG, GIF, ICO and whatever else the platform reads.
  virtual Result<Image> decode_image(std::span<const std::uint8_t>) { return fail("this shell reads no images"); }
  // The window's menu bar; none removes it.
  virtual Status set_window_menu(const Window&, const std::optional<MenuModel>&) { return fail("this shell has no menus"); }
  // A menu at `at` in the window (its web view's coordinates), or at the pointer.
  virtual Status popup_menu(const Window&, const MenuModel&, std::optional<Position> /*at*/) {
    return fail("this shell has no menus");
  }
  // Shows the icon, or changes the one with its id.
  virtual Status show_tray(const TrayIcon&) { return fail("this shell has no tray"); }
  virtual void remove_tray(const std::string& /*id*/) {}
};

// The backend for this platform.
std::unique_ptr<Backend> make_desktop_backend();

class AppHandle;
// Returns nothing for a command it does not handle.
using CommandHandler = std::function<std::optional<InvokeResult>(const AppHandle&, const Invoke&)>;
using SetupHook = std::function<Status(const AppHandle&)>;
using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;
// Asked on the loop thread whenever a web view is about to load, or has committed, a page of the
// front-end address. Without one the shell takes whatever answers there for the application's own.
using FrontendCheck = std::function<FrontendOwner(const AppHandle&)>;

// Where the application keeps its own data (the path module's appData); without one, the
// data folder of the system's conventions under the identifier.
using AppDataDir = std::function<std::filesystem::path()>;

namespace detail {
struct Pages;
struct Core {
  Core();
  ~Core();
  std::unique_ptr<Backend> backend;
  Config config;
  CommandHandler commands;
  SetupHook setup;
  FrontendCheck frontend_check;
  AppDataDir app_data;
  WindowRegistry windows;
  std::unique_ptr<Pages> pages;  // loop thread only
  std::mutex state_lock;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state;
};
}  // namespace detail

// The shell's handle for windows, managed state and events. Cheap to copy. `find_window` and
// `config` answer on any thread. The window, cookie and event calls may come from any thread
// too: the backend carries them over to its event loop and waits. On the loop thread itself
// (inside a command) they run in place, except `cookies`, which waits for the engine and so
// answers there with an error. `dispatch` and `page_call` are the bridge's, loop thread only.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}

  std::optional<Window> find_window(std::string_view label) const { return core_->windows.find(label); }
  Result<Window> build_window(const WindowSpec& window_spec) const;
  Status close_window(const Window& window) const { return backend().close_window(window); }
  Status destroy_window(const Window& window) const { return backend().destroy_window(window); }
  Result<std::vector<CookieRecord>> cookies(const Window& window, const Url& url) const {
    return backend().cookies(window, url);
  }
  // To every web view whose page listens for `event`.
  Status emit(std::string_view event, const Json& payload) const;
  Result<std::filesystem::path> resource_dir() const { return backend().resource_dir(); }
  const Config& config() const { return core_->config; }

  // Managed state: one value per type, kept for the application's life. A second value of a
  // type already stored is refused and dropped.
  template <class T, class... Args>
  bool manage(Args&&... args) const {
    std::lock_guard lock(core_->state_lock);
    if (core_->state.contains(typeid(T))) return false;
    core_->state.emplace(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
    return true;
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(core_->state_lock);
    auto it = core_->state.find(typeid(T));
    return it == core_->state.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Runs the command handler for a call the access check has let through.
  InvokeResult dispatch(const Invoke& call) const;
  // A page's call: the access check, then the module operation or the command handler.
  InvokeResult page_call(const Caller& caller, const std::string& key, Json args) const;
  // Who answers at the front-end address now.
  FrontendOwner frontend_owner() const;

 private:
  Backend& backend() const { return *core_->backend; }
  std::shared_ptr<detail::Core> core_;
};

class App {
 public:
  AppHandle handle() const { return AppHandle(core_); }
  // Runs the event loop on this thread until the application ends; hands every run event,
  // the final Exit included, to `on_event`. Returns the process's exit status.
  int run(RunEventHandler on_event);

 private:
  friend class Builder;
  explicit App(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::Core> core_;
};

class Builder {
 public:
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& frontend_check(FrontendCheck check);
  Builder& app_data(AppDataDir dir);
  Result<App> build(Config config, std::unique_ptr<Backend> backend = make_desktop_backend());

 private:
  CommandHandler commands_;
  SetupHook setup_;
  FrontendCheck frontend_check_;
  AppDataDir app_data_;
};

}  // namespace tessel
