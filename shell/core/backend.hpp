#pragma once
// What a desktop backend is: the platform's windows, web views, cookies, the bridge's transport and
// what the system tells of screens, with the facts it reports in. The core asks; every method
// here is one a backend must write.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/base/cookie.hpp"
#include "shell/base/result.hpp"
#include "shell/base/url.hpp"
#include "shell/core/access.hpp"
#include "shell/core/config.hpp"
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
  Size inner_size;            // of its web view
  Size outer_size;            // of the whole window
  Position webview_position;  // of the web view, in the window
  // On the screen; none where the system does not tell (Wayland).
  std::optional<Position> inner_position, outer_position;
  double scale_factor = 1;
  bool fullscreen = false, maximized = false, minimized = false, focused = false, decorated = true, resizable = true,
       maximizable = true, minimizable = true, closable = true, visible = true, enabled = true, always_on_top = false;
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
  std::uint32_t id = 0;  // chosen entries are reported by it
  std::string text;
  bool enabled = true;
  bool checked = false;  // Check
  // "Ctrl+Shift+S": modifiers among Ctrl, Shift, Alt, Super, then one key; empty for none.
  std::string accelerator;
  std::shared_ptr<const Image> icon;
  // Predefined: what it does, one of "cut", "copy", "paste", "select-all", "quit".
  std::string action;
  std::vector<MenuEntry> items;  // Submenu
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
  bool menu_on_left_click = true;  // a left click opens the menu, when there is one
  std::optional<MenuModel> menu;
};

// A click on a tray icon.
struct TrayClick {
  std::string id;
  std::string button;  // "Left", "Middle", "Right"
  Position position;
};

// Links of the app's own pages to this scheme are its controls.
inline constexpr std::string_view CONTROL_SCHEME = "tessel-control";

// Reopen: another launch of the app asked for it, and the main window has been brought up.
enum class RunEventKind { Ready, WindowCloseRequested, WindowDestroyed, ExitRequested, Exit, Reopen };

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

// What the backend tells the shell's core while its loop runs. All calls arrive on the loop thread.
struct LoopHooks {
  std::function<Status()> ready;  // once, when the loop turns; an error ends the loop
  // A window gone is told here before its label is free for another.
  std::function<void(const RunEvent&)> event;
  // Why the caller may not call `key` at all, asked before its body is read: a refused caller's
  // body is never read. Nothing when it may; page_call checks again.
  std::function<std::optional<std::string>(const Caller&, const std::string& key)> refuse_call;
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
  // A page of the front end asked for a new window on `uri`, an address of the front end
  // (window.open, target=_blank): the core builds one, as it builds the first.
  std::function<void(std::string_view uri)> open_window;
  // The user chose the menu entry `id` (not a Predefined one, which the backend carries out).
  std::function<void(std::uint32_t id)> menu_chosen;
  std::function<void(const TrayClick&)> tray_clicked;
  // A link to CONTROL_SCHEME followed in the web view `label` while it shows a page of the app's
  // own (show_page, WindowSpec::page); from any other page it goes nowhere. No such link loads.
  std::function<void(const std::string& label, std::string_view uri)> control;
  // The web view `label` committed the http(s) page `uri`, whose main resource answered with
  // `status` 500 or more: the delay after which to load it again, if it still shows it.
  std::function<std::optional<std::chrono::milliseconds>(const std::string& label, std::string_view uri, int status)>
      retry_load;
};

// The platform: windows, web views, cookies, the bridge's transport and what the system
// tells of screens. Labels, events, resources and module operations are the shell's.
// Every method may be called from any thread unless it says otherwise; the backend carries
// the work over to its event loop and waits for the answer.
class Backend {
 public:
  virtual ~Backend() = default;
  // Called once when the application is built, on the thread that will run the loop.
  virtual Status prepare(const Config& config) = 0;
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
  virtual void run_script(const Window& window, const std::string& script) = 0;
  virtual Result<WindowFacts> window_facts(const Window& window) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  // None when the system names no monitor at all.
  virtual std::optional<Monitor> primary_monitor() = 0;
  // On the screen; none where the system does not tell.
  virtual std::optional<Position> cursor_position() = 0;
  virtual Theme theme() = 0;
  virtual Status toggle_maximize(const Window& window) = 0;
  virtual Status toggle_devtools(const Window& window) = 0;
  // A page of the app's own in the window's web view, in place of what it shows: from memory,
  // with no base address, so it has no origin and reaches nothing (the bridge included).
  virtual Status show_page(const Window& window, const std::string& html) = 0;
  // Loads `url` in the window's web view as a link would.
  virtual Status load_url(const Window& window, const Url& url) = 0;
  // PNG, JPEG, GIF, ICO and whatever else the platform reads.
  virtual Result<Image> decode_image(std::span<const std::uint8_t> bytes) = 0;
  // The window's menu bar; none removes it.
  virtual Status set_window_menu(const Window& window, const std::optional<MenuModel>& menu) = 0;
  // A menu at `at` in the window (its web view's coordinates), or at the pointer.
  virtual Status popup_menu(const Window& window, const MenuModel& menu, std::optional<Position> at) = 0;
  // Shows the icon, or changes the one with its id.
  virtual Status show_tray(const TrayIcon& icon) = 0;
  // Nothing happens for an id that shows no icon.
  virtual void remove_tray(const std::string& id) = 0;
};

// The backend for this platform.
std::unique_ptr<Backend> make_desktop_backend();

}  // namespace tessel
