/*
 * Holds the shell's whole state in one shared Core that AppHandle and App both point at. Builder
 * gathers handlers and modules, and build moves them into the Core once the backend has prepared.
 * App::run gives the backend a set of loop hooks that route window teardown, page commits, page
 * calls, menu, tray and retry events into the Core's registries, trust state and installed
 * modules. A page's call passes call_refused first, then goes to a module operation or to the
 * command handler. Work asked from outside the loop goes through backend().on_loop.
 */
#include "shell/core/shell.hpp"

#include <cstdio>

#include "shell/base/text.hpp"

namespace tessel {
namespace {

// A new window's when the app names none of its own.
constexpr Size NEW_WINDOW_SIZE{800, 600};

// "window-<n>": never "main", a login window's "login-<site>" or a pop-up's "popup-<n>", so the
// access rules can name these windows alone.
void open_frontend_window(const AppHandle& app, std::string_view uri, std::uint64_t& next) {
  const Config& config = app.config();
  auto url = Url::parse(uri);
  // Only URIs on the front end's origin get a window; any other URI, or one that does not parse,
  // is dropped without a message.
  if (!url || !url->same_origin(config.frontend_url)) return;
  // Sized as the first of the app's windows.
  WindowSpec spec = config.app.windows.empty() ? WindowSpec{.title = config.product_name, .inner_size = NEW_WINDOW_SIZE}
                                               : config.app.windows.front();
  spec.url = *url;
  // The copied spec may carry the first window's own page; clearing it makes the new window load
  // `url` instead.
  spec.page.reset();
  spec.title_from_page = true;
  // `next` belongs to the whole run and only grows, so labels are never handed out twice; a label
  // a window already holds is skipped, e.g. with window-3 open and next at 2, the loop settles on
  // window-4.
  do spec.label = "window-" + std::to_string(++next);
  while (app.find_window(spec.label));
  // A failure is only logged, since the platform's request to open a window has nobody to answer.
  if (auto built = app.build_window(spec); !built)
    std::fprintf(stderr, "could not open a window on %s: %s\n", url->str().c_str(), built.error().c_str());
}

}  // namespace

// The heading and text are passed through html_text wherever they go, in the title and in the body
// alike.
std::string notice_page(std::string_view heading, std::string_view text) {
  return "<!doctype html><meta charset=\"utf-8\"><title>" + html_text(heading) +
         "</title><style>body{font:16px/1.5 sans-serif;margin:3em;max-width:40em;color:#1f2937}"
         "h1{font-size:1.4em}</style><h1>" +
         html_text(heading) + "</h1><p>" + html_text(text) + "</p>";
}

namespace detail {

// The host's fields are references into the Core, and emit keeps a raw Core pointer, so a host is
// good only while that Core lives.
ModuleHost module_host(const std::shared_ptr<Core>& core) {
  return ModuleHost{
      .app = AppHandle(core),
      .backend = *core->backend,
      .windows = core->windows,
      .listeners = core->listeners,
      .resources = core->resources,
      .app_data = core->app_data,
      .emit =
          [core = core.get()](const std::optional<std::string>& target, std::string_view event, const Json& payload) {
            deliver_event(*core->backend, core->windows, core->listeners, target, event, payload);
            // Always reports success to the module.
            return Status{};
          },
  };
}

std::optional<InvokeResult> module_operation(const std::shared_ptr<Core>& core, const Invoke& call) {
  // The first installed module with an operation for the key wins; a later module offering the
  // same key never runs for it.
  for (const Module& module : core->installed)
    if (auto run = find_operation(module, call.command)) return run(module_host(core), call);
  // Returning nothing lets page_call tell a key that no module has apart from an operation that
  // failed.
  return std::nullopt;
}

namespace {

// Tells each module that has the hook, in the order they were installed.
template <class Hook, class... Facts>
void tell(const std::shared_ptr<Core>& core, Hook Module::*hook, const Facts&... facts) {
  // One host serves every module in this round.
  const ModuleHost host = module_host(core);
  for (const Module& module : core->installed)
    if (module.*hook) (module.*hook)(host, facts...);
}

}  // namespace

void page_gone(const std::shared_ptr<Core>& core, const std::string& view) {
  // Listeners are forgotten first; the resources are taken once, before any hook runs, and that
  // same set is handed to every module.
  core->listeners.forget(view);
  tell(core, &Module::page_gone, view, core->resources.take(view));
}

void menu_chosen(const std::shared_ptr<Core>& core, std::uint32_t id) { tell(core, &Module::menu_chosen, id); }

void tray_clicked(const std::shared_ptr<Core>& core, const TrayClick& click) {
  tell(core, &Module::tray_clicked, click);
}

}  // namespace detail

Result<Window> AppHandle::build_window(const WindowSpec& window_spec) const {
  // Reserving first makes a second window under a taken label fail before the backend sees it.
  auto window = core_->windows.reserve(window_spec.label);
  if (!window) return window;
  if (auto st = backend().build_window(*window, window_spec); !st) {
    // Released by the reserved Window, id included, so only this reservation is undone.
    core_->windows.release(*window);
    return fail(st.error());
  }
  (void)backend().on_loop([core = core_, built = *window] { detail::tell(core, &Module::window_built, built); });
  return window;
}

Status AppHandle::emit(std::string_view event, const Json& payload) const {
  // The payload is captured by reference, so this relies on on_loop finishing the work before it
  // returns.
  return backend().on_loop([core = core_.get(), event = std::string(event), &payload] {
    deliver_event(*core->backend, core->windows, core->listeners, std::nullopt, event, payload);
  });
}

Status AppHandle::show_page(const Window& window, std::string html) const {
  Status shown;
  // `st` says whether the work reached the loop; only when it did is the backend's own answer in
  // `shown` returned.
  auto st = backend().on_loop([&] { shown = backend().show_page(window, html); });
  return st ? shown : st;
}

Status AppHandle::load_url(const Window& window, const Url& url) const {
  Status loaded;
  auto st = backend().on_loop([&] { loaded = backend().load_url(window, url); });
  return st ? loaded : st;
}

void AppHandle::frontend_gone() const {
  (void)backend().on_loop([core = core_.get()] { core->trust.server_gone(); });
}

InvokeResult AppHandle::dispatch(const Invoke& call) const {
  // With no handler, or one that returns nothing for this command, the call ends in the same
  // not-found error.
  if (core_->commands) {
    if (auto reply = core_->commands(*this, call)) return std::move(*reply);
  }
  return std::unexpected("Command " + call.command + " not found");
}

std::optional<std::string> AppHandle::call_refused(const Caller& from, const std::string& key) const {
  // The page's rights were earned when it was committed; they last only while the server that
  // served it runs and holds the address.
  Caller caller = from;
  // Only a caller already marked as served by the own server is rechecked; one that is not is
  // never promoted here.
  if (caller.from_own_server)
    caller.from_own_server = core_->trust.still_own(caller.webview_label, [this] { return frontend_owner(); });
  if (auto allowed = decide_access(core_->config.access, core_->config.frontend_url, key, caller); !allowed)
    return allowed.error();
  return std::nullopt;
}

InvokeResult AppHandle::page_call(const Caller& caller, const std::string& key, Json args) const {
  // A refused call is answered before its arguments are moved into an Invoke.
  if (auto refused = call_refused(caller, key)) return std::unexpected(*refused);
  Invoke call{key, std::move(args), caller.window_label, caller.webview_label};
  // The caller is a callback of the platform's loop, which no exception may cross: one that gets
  // this far is a fault of ours, and the page hears of it as of any failure.
  try {
    // Keys that are not module operations go to the command handler; a module key no installed
    // module provides gets the unsupported message.
    if (!is_module_operation(key)) return dispatch(call);
    if (auto reply = detail::module_operation(core_, call)) return std::move(*reply);
    return std::unexpected(key + " is not supported by this shell");
  } catch (const std::exception& e) {
    return std::unexpected(key + " failed: " + e.what());
  }
}

FrontendOwner AppHandle::frontend_owner() const {
  if (!core_->frontend_check) return {.own_server = true};
  return core_->frontend_check(*this);
}

// Each setter replaces whatever was set before and returns the builder for chaining.
Builder& Builder::invoke_handler(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::frontend_check(FrontendCheck check) {
  frontend_check_ = std::move(check);
  return *this;
}

Builder& Builder::on_control(ControlHandler handler) {
  control_ = std::move(handler);
  return *this;
}

Builder& Builder::app_data(AppDataDir dir) {
  app_data_ = std::move(dir);
  return *this;
}

Builder& Builder::install(std::span<const Module> more) {
  // Appends without checking for duplicates.
  installed_.insert(installed_.end(), more.begin(), more.end());
  return *this;
}

Result<App> Builder::build(Config config, std::unique_ptr<Backend> backend) {
  if (!backend) return fail("no desktop backend for this platform");
  // The Builder's members are moved only after prepare succeeds, so a failed build leaves its
  // handlers in place.
  if (auto st = backend->prepare(config); !st) return fail(st.error());
  auto core = std::make_shared<detail::Core>();
  core->backend = std::move(backend);
  core->config = std::move(config);
  core->commands = std::move(commands_);
  core->setup = std::move(setup_);
  core->frontend_check = std::move(frontend_check_);
  core->control = std::move(control_);
  core->app_data = std::move(app_data_);
  // The modules are copied, not moved, so the Builder keeps its list.
  core->install(installed_);
  return App(std::move(core));
}

namespace {

bool on_frontend(const detail::Core& core, std::string_view uri) {
  auto url = Url::parse(uri);
  return url && url->same_origin(core.config.frontend_url);
}

// Before a load of the front end: the notice shown instead while another program holds its port.
std::optional<std::string> taken_port_notice(const AppHandle& app, const detail::Core& core, std::string_view uri) {
  // Loads off the front end are never checked, and frontend_owner is not asked for them.
  if (!on_frontend(core, uri)) return std::nullopt;
  auto owner = app.frontend_owner();
  if (!owner.taken_by) return std::nullopt;
  // The same text is logged and shown on the page.
  std::fprintf(stderr, "%s\n", owner.taken_by->c_str());
  return notice_page(core.config.product_name + " could not start its server", *owner.taken_by);
}

}  // namespace

int App::run(RunEventHandler on_event) {
  AppHandle app(core_);
  auto is_frontend = [this](std::string_view uri) { return on_frontend(*core_, uri); };
  // Local to this run, so labels restart at window-1 each time run is called.
  std::uint64_t next_window = 0;
  // The hooks capture locals such as app, on_event and next_window by reference, so they must not
  // be called after backend->run returns.
  LoopHooks hooks{
      .ready = [&]() -> Status { return core_->setup ? core_->setup(app) : Status{}; },
      .event =
          [&](const RunEvent& event) {
            // Cleanup runs before on_event, so the handler already sees the window gone from the
            // registry.
            if (event.kind == RunEventKind::WindowDestroyed) {
              // By label, since the event carries no id.
              core_->windows.release(event.label);
              detail::page_gone(core_, event.label);
              core_->trust.forget(event.label);
              core_->retries.forget(event.label);
            }
            if (on_event) on_event(app, event);
          },
      .refuse_call = [&](const Caller& caller, const std::string& key) { return app.call_refused(caller, key); },
      .page_call = [&](const Caller& caller, const std::string& key,
                       Json args) { return app.page_call(caller, key, std::move(args)); },
      .refuse_load = [&](std::string_view uri) { return taken_port_notice(app, *core_, uri); },
      .page_committed =
          [&](const std::string& label, std::string_view uri) {
            // A new page has none of the old page's listeners or resources, and earns trust on its
            // own: who answers at the front-end address may have changed since the last one.
            detail::page_gone(core_, label);
            // The owner is asked only for front-end pages; any other page commits with no
            // own-server rights.
            auto owner = is_frontend(uri) ? std::optional(app.frontend_owner()) : std::nullopt;
            const bool own = owner && owner->own_server;
            // The generation is recorded only for the own server; the return tells the backend the
            // same choice.
            core_->trust.committed(label, own ? std::optional(owner->generation) : std::nullopt);
            return own;
          },
      .add_window = [&](const std::string& label) { return core_->windows.reserve(label); },
      .open_window = [&](std::string_view uri) { open_frontend_window(app, uri, next_window); },
      .menu_chosen = [&](std::uint32_t id) { detail::menu_chosen(core_, id); },
      .tray_clicked = [&](const TrayClick& click) { detail::tray_clicked(core_, click); },
      .control =
          [&](const std::string& label, std::string_view link) {
            // An unknown link, or no control handler, is ignored.
            auto name = core_->controls.name_of(link);
            if (name && core_->control) core_->control(app, *name, label);
          },
      .retry_load = [&](const std::string& label, std::string_view uri,
                        int) -> std::optional<std::chrono::milliseconds> {
        // Only front-end loads are retried, and the delay comes from the per-label retry state;
        // the attempt count is not used.
        return is_frontend(uri) ? core_->retries.after_error(label) : std::nullopt;
      },
  };
  // Blocks until the loop ends.
  auto st = core_->backend->run(core_->config, std::move(hooks));
  // Whatever windows the platform still had went with its loop.
  core_->windows.clear();
  // Any failure from run, not only one from the setup hook, prints this message and exits with 1.
  if (!st) {
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", st.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace tessel
