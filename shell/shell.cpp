/*
 * Turns a page call's body into JSON and routes the call. parse_call_args rejects a body with a
 * NUL or too deep a nesting before the parser sees it. AppHandle::page_call checks access first,
 * then sends plain commands to the app's handler, answers the app name, version and identifier
 * from the configuration, and passes other module keys to the backend. Builder collects the
 * handler and the setup hook; build moves them into a shared core after the backend's prepare
 * succeeds, so both must be set before build. App::run hands the backend its hooks and turns a
 * failed run into exit code 1.
 */
#include "shell/shell.hpp"

#include <cstdio>

namespace tessel {
namespace {

// The deepest nesting of arrays and objects, counted before parsing (the parser itself keeps
// no such limit). Exact for valid JSON, which is all that parsing lets through.
bool nests_deeper_than(std::string_view text, int limit) {
  // Brackets inside strings are skipped, and an escaped quote keeps the string open; for "[[1]]"
  // with limit 1, the second '[' makes depth 2 and returns true.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> parse_call_args(std::string_view body) {
  // JSON text never holds a raw NUL, and the parser would take one for the end of the body
  // and ignore whatever follows.
  if (body.find('\0') != std::string_view::npos) return fail("invalid request body: expected JSON");
  if (nests_deeper_than(body, MAX_ARGS_DEPTH))
    return fail("invalid request body: nested deeper than " + std::to_string(MAX_ARGS_DEPTH) + " levels");
  // With exceptions off, malformed text comes back as a discarded value instead of throwing.
  Json args = Json::parse(body, nullptr, false);
  if (args.is_discarded()) return fail("invalid request body: expected JSON");
  return args;
}

// An empty reply from the handler means it does not know the command, the same as having no
// handler at all.
InvokeResult AppHandle::dispatch(const Invoke& call) const {
  if (core_->commands) {
    if (auto reply = core_->commands(*this, call)) return std::move(*reply);
  }
  return std::unexpected("Command " + call.command + " not found");
}

// Access is decided before anything else, so a refused caller reaches neither the handler nor the
// backend.
InvokeResult AppHandle::page_call(const Caller& caller, const std::string& key, Json args) const {
  const auto& config = core_->config;
  if (auto allowed = decide_access(config.access, config.frontend_url, key, caller); !allowed)
    return std::unexpected(allowed.error());
  Invoke call{key, std::move(args), caller.window_label, caller.webview_label};
  if (!is_module_operation(key)) return dispatch(call);
  // The application's identity is the shell's to report, from the configuration.
  if (key == module_key("app", "name")) return Json(config.package.name);
  if (key == module_key("app", "version")) return Json(config.package.version.str());
  if (key == module_key("app", "identifier")) return Json(config.identifier);
  // An empty reply from the backend means it does not handle this module key.
  if (auto reply = backend().module_call(call)) return std::move(*reply);
  return std::unexpected(key + " is not supported by this shell");
}

// Replaces any earlier handler and returns the builder, so calls can be chained.
Builder& Builder::invoke_handler(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// When prepare fails, the backend is dropped and the handler and hook stay in the builder.
Result<App> Builder::build(Config config, std::unique_ptr<Backend> backend) {
  if (!backend) return fail("no desktop backend for this platform");
  if (auto st = backend->prepare(config); !st) return fail(st.error());
  auto core = std::make_shared<detail::Core>();
  core->backend = std::move(backend);
  core->config = std::move(config);
  core->commands = std::move(commands_);
  core->setup = std::move(setup_);
  return App(std::move(core));
}

int App::run(RunEventHandler on_event) {
  AppHandle app(core_);
  // The hooks hold the local handle by reference, so they are only valid while the backend's run
  // is executing.
  LoopHooks hooks{
      .ready = [&]() -> Status { return core_->setup ? core_->setup(app) : Status{}; },
      .event = [&](const RunEvent& event) {
        if (on_event) on_event(app, event);
      },
      .page_call = [&](const Caller& caller, const std::string& key, Json args) {
        return app.page_call(caller, key, std::move(args));
      },
  };
  // A failure from the setup hook, which runs through ready, ends up here as well.
  if (auto st = core_->backend->run(core_->config, std::move(hooks)); !st) {
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", st.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace tessel
