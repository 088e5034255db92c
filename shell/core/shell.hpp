#pragma once
// The desktop web-view shell: the one interface app/, server/ and login/ use. All platform code
// sits behind `Backend`; shell/gtk/ holds the WebKitGTK one, and tests bring an in-memory one.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/core/backend.hpp"
#include "shell/core/events.hpp"
#include "shell/core/frontend.hpp"
#include "shell/core/module.hpp"
#include "shell/core/resources.hpp"

namespace tessel {

// A page of the application's own, not served from the front-end address: a heading and a text.
std::string notice_page(std::string_view heading, std::string_view text);

class AppHandle;
// Returns nothing for a command it does not handle.
using CommandHandler = std::function<std::optional<InvokeResult>(const AppHandle&, const Invoke&)>;
using SetupHook = std::function<Status(const AppHandle&)>;
using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;
// Asked on the loop thread whenever a web view is about to load, or has committed, a page of the
// front-end address, and now and then on a call from such a page. Without one the shell takes
// whatever answers there for the application's own.
using FrontendCheck = std::function<FrontendOwner(const AppHandle&)>;
// A control of a page of the application's own (a link from AppHandle::control_link) was used in
// the window `label`. Loop thread.
using ControlHandler = std::function<void(const AppHandle&, std::string_view name, const std::string& label)>;

// Where the application keeps its own data (the path module's appData); without one, the
// data folder of the system's conventions under the identifier.
using AppDataDir = std::function<std::filesystem::path()>;

namespace detail {
struct Core {
  std::unique_ptr<Backend> backend;
  Config config;
  CommandHandler commands;
  SetupHook setup;
  FrontendCheck frontend_check;
  ControlHandler control;
  AppDataDir app_data;
  WindowRegistry windows;
  // Loop thread only: the front end's pages and the application's own.
  FrontendTrust trust;
  LoadRetries retries;
  const ControlLinks controls;
  // Loop thread only: what each page listens for and holds.
  EventListeners listeners;
  Resources resources;
  // Each hears of pages and windows in the order installed.
  std::vector<Module> installed;
  std::mutex state_lock;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state;

  void install(std::span<const Module> more) { installed.insert(installed.end(), more.begin(), more.end()); }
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
  // A page of the application's own in the window: from memory, with no bridge; its controls are
  // links from control_link.
  Status show_page(const Window& window, std::string html) const;
  std::string control_link(std::string_view name) const { return core_->controls.link(name); }
  Status load_url(const Window& window, const Url& url) const;
  // The server behind the front end has ended: from now on no page has the rights of the
  // application's own until one is committed from its next server.
  void frontend_gone() const;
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
  // Why `caller` may not call `key` (the access rules, and the trust its page earned); nothing
  // when it may.
  std::optional<std::string> call_refused(const Caller& caller, const std::string& key) const;
  // Who answers at the front-end address now.
  FrontendOwner frontend_owner() const;

 private:
  Backend& backend() const { return *core_->backend; }
  std::shared_ptr<detail::Core> core_;
};

// What a module's operations and hooks work with, on the loop thread: the application (its
// configuration, and the managed state where a module keeps its own), the platform, the
// windows, and what each page listens for and holds.
struct ModuleHost {
  AppHandle app;
  Backend& backend;
  const WindowRegistry& windows;
  EventListeners& listeners;
  Resources& resources;
  const AppDataDir& app_data;
  // To the pages listening for `event`: every one, or only the web view labelled `target`.
  std::function<Status(const std::optional<std::string>& target, std::string_view event, const Json& payload)> emit;
};

namespace detail {
ModuleHost module_host(const std::shared_ptr<Core>& core);
// The operation `call.command` names, for a call the access check let through; nothing for a
// key no installed module has.
std::optional<InvokeResult> module_operation(const std::shared_ptr<Core>& core, const Invoke& call);
// A new page in the web view `view`, or the view gone: its listeners and resources go, and
// each module hears of it.
void page_gone(const std::shared_ptr<Core>& core, const std::string& view);
void menu_chosen(const std::shared_ptr<Core>& core, std::uint32_t id);
void tray_clicked(const std::shared_ptr<Core>& core, const TrayClick& click);
}  // namespace detail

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
  Builder& on_control(ControlHandler handler);
  Builder& app_data(AppDataDir dir);
  // Installs each of `more`, after any installed before.
  Builder& install(std::span<const Module> more);
  Result<App> build(Config config, std::unique_ptr<Backend> backend = make_desktop_backend());

 private:
  CommandHandler commands_;
  SetupHook setup_;
  FrontendCheck frontend_check_;
  ControlHandler control_;
  AppDataDir app_data_;
  std::vector<Module> installed_;
};

}  // namespace tessel
