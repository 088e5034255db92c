// Everything a page can send, taken the way the bridge takes a request: the command or
// operation key, the Origin header the engine stated, the calling window's label and the
// body, read by parse_call_args and handed to AppHandle::page_call with the real configuration and
// the real command handler. The module operations run in the real core over a backend with no
// windows; the operations behind the commands are recorders: a call that reaches one although the access decision refused it
// or its `platform` is not a JSON string aborts the run, as does any reply other than the one
// the checks promise.
//
// Input: key NUL origin NUL label NUL body. The first three cannot hold NUL, as through the
// bridge (a key is URL-unescaped without NUL, a header and a label never have one). An empty
// origin stands for a request without an Origin header; a label that starts with '*' stands for a
// web view whose page another program served.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.hpp"
#include "app/config.hpp"
#include "login/sites.hpp"
#include "shell/core/page_protocol.hpp"
#include "shell/core/shell.hpp"
#include "shell/modules/modules.hpp"

namespace {

using namespace tessel;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "page_call finding: %s\n", what.c_str());
  std::abort();
}

// What the recorders saw during one input.
struct Recorded {
  int calls = 0;
  std::string operation;
  std::string platform;
};
Recorded recorded;

void record(std::string operation, std::string_view platform) {
  ++recorded.calls;
  recorded.operation = std::move(operation);
  recorded.platform = platform;
}

// A known site succeeds, anything else fails as the real lookup does.
Status site_outcome(std::string_view platform) {
  if (auto site = find_login_site(platform); !site) return fail(site.error());
  return {};
}

// The platform as the commands see it: nothing here may open a window or touch a file.
class RecorderBackend : public Backend {
 public:
  Status prepare(const Config&) override { return {}; }
  Status run(const Config&, LoopHooks) override { finding("the loop was run"); }
  Status on_loop(std::function<void()> job) override {
    job();
    return {};
  }
  Status build_window(const Window&, const WindowSpec&) override { finding("a window was built"); }
  Status close_window(const Window&) override { finding("a window was closed"); }
  Status destroy_window(const Window&) override { finding("a window was destroyed"); }
  Result<std::vector<CookieRecord>> cookies(const Window&, const Url&) override { finding("cookies were read"); }
  Result<std::filesystem::path> resource_dir() override { return std::filesystem::path("/nonexistent/Resources"); }
  Status toggle_maximize(const Window&) override { finding("a window was maximised"); }
  Status toggle_devtools(const Window&) override { finding("developer tools were opened"); }
  // No screens, menus, tray or images.
  void run_script(const Window&, const std::string&) override {}
  Result<WindowFacts> window_facts(const Window&) override { return fail("this shell has no windows"); }
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }
  std::optional<Position> cursor_position() override { return std::nullopt; }
  Theme theme() override { return Theme::Light; }
  Result<Image> decode_image(std::span<const std::uint8_t>) override { return fail("this shell reads no images"); }
  Status set_window_menu(const Window&, const std::optional<MenuModel>&) override {
    return fail("this shell has no menus");
  }
  Status popup_menu(const Window&, const MenuModel&, std::optional<Position>) override {
    return fail("this shell has no menus");
  }
  Status show_tray(const TrayIcon&) override { return fail("this shell has no tray"); }
  void remove_tray(const std::string&) override {}
  Status show_page(const Window& w, const std::string&) override { return fail("window `" + w.label + "` not found"); }
  Status load_url(const Window& w, const Url&) override { return fail("window `" + w.label + "` not found"); }
};

struct Harness {
  Config config;
  AppHandle app;
};

Harness make_harness() {
  auto config = generate_config();
  if (!config) finding("the configuration did not build: " + config.error());
  auto core = std::make_shared<detail::Core>();
  core->backend = std::make_unique<RecorderBackend>();
  core->config = *config;
  core->install(builtin_modules());
  CommandOperations ops{
      .open_login =
          [](const AppHandle&, std::string platform) {
            record("open_login", platform);
            return site_outcome(platform);
          },
      .clear_login =
          [](std::string_view platform) {
            record("clear_login", platform);
            return site_outcome(platform);
          },
  };
  core->commands = [ops](const AppHandle& app, const Invoke& call) { return run_command(ops, app, call); };
  return Harness{*config, AppHandle(core)};
}

// The bridge's reading of the Origin header: absent or "null" gives no origin, and so does
// one that does not parse.
Caller caller_of(std::string_view origin, std::string label, bool own_server) {
  Caller caller;
  caller.from_own_server = own_server;
  if (!origin.empty() && origin != "null") {
    if (auto url = Url::parse(origin)) caller.origin = *url;
  }
  caller.window_label = caller.webview_label = std::move(label);
  return caller;
}

// The main window's pages may use the built-in modules' operations, and no others.
bool granted_operation(std::string_view key) {
  for (const Module& module : builtin_modules())
    if (find_operation(module, key)) return true;
  return false;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void expect_error(const InvokeResult& reply, const std::string& text, const std::string& what) {
  if (reply) finding(what + ": a reply where the error `" + text + "` was due");
  if (reply.error() != text) finding(what + ": error `" + reply.error() + "`, not `" + text + "`");
}

void expect_nothing_reached(const std::string& what) {
  if (recorded.calls != 0) finding(what + " reached " + recorded.operation);
}

// Without recursion: the body may nest deeper than this harness's stack would take.
int depth_of(const Json& value) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *v) todo.emplace_back(&child, depth + 1);
  }
  return deepest;
}

std::string_view next_field(std::string_view& rest) {
  auto nul = rest.find('\0');
  auto field = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness = make_harness();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string key(next_field(rest));
  const std::string origin(next_field(rest));
  std::string label(next_field(rest));
  // A leading '*' marks a web view whose page did not come from the app's own server.
  const bool own_server = !label.starts_with('*');
  if (!own_server) label.erase(0, 1);
  const std::string_view body = rest;

  // The bridge turns a body that is not JSON, or nested too deep, into a 400 before anything
  // else runs; the rest of the JSON gets through.
  auto parsed = parse_call_args(body);
  // The parser takes a raw NUL for the end of its input, while JSON text never holds one.
  const Json plain =
      body.find('\0') == std::string_view::npos ? Json::parse(body, nullptr, false) : Json(Json::value_t::discarded);
  if (!parsed) {
    if (!plain.is_discarded() && depth_of(plain) <= MAX_ARGS_DEPTH) finding("a body within the depth limit refused");
    return 0;
  }
  if (plain.is_discarded() || depth_of(*parsed) > MAX_ARGS_DEPTH || *parsed != plain)
    finding("a body let through that is not JSON within the depth limit");
  Json args = std::move(*parsed);

  const Caller caller = caller_of(origin, label, own_server);
  const bool permitted = decide_access(harness.config.access, harness.config.frontend_url, key, caller).has_value();
  const bool module = is_module_operation(key);

  // What the argument check will find, read before the arguments move into the call.
  const bool is_command = key == "open_login" || key == "clear_login";
  std::optional<std::string> platform;
  if (args.is_object()) {
    if (auto it = args.find("platform"); it != args.end() && it->is_string()) platform = it->get<std::string>();
  }

  recorded = {};
  const InvokeResult reply = harness.app.page_call(caller, key, std::move(args));
  // The bridge writes every reply, invalid UTF-8 in an echoed key included.
  (void)(reply ? *reply : Json(reply.error())).dump(-1, ' ', false, Json::error_handler_t::replace);

  if (!permitted) {
    expect_nothing_reached("a refused call");
    expect_error(reply, "Command " + key + " not allowed by ACL", "a refused call");
    return 0;
  }

  // Checks that do not lean on the decision itself: only http pages of 127.0.0.1:3017 are
  // local, and a module operation needs a grant for the window "main".
  const std::string origin_text = lower(origin);
  if (!origin_text.starts_with("http:") || origin_text.find("127.0.0.1") == std::string::npos ||
      origin_text.find("3017") == std::string::npos)
    finding("a call from origin `" + origin + "` was let through");
  if (!own_server) finding("a call from a page another program served was let through");
  if (module && (label != "main" || !granted_operation(key)))
    finding("module operation `" + key + "` let through for window `" + label + "`");

  if (module) {
    // Every granted operation is carried out.
    if (!reply && reply.error() == key + " is not supported by this shell")
      finding(key + " is granted but not carried out");
    expect_nothing_reached(key);
    return 0;
  }

  if (!is_command) {
    expect_nothing_reached("unknown command `" + key + "`");
    expect_error(reply, "Command " + key + " not found", "an unknown command");
    return 0;
  }

  if (!platform) {
    expect_nothing_reached(key + " without a text `platform`");
    if (reply || !reply.error().starts_with("invalid args ")) finding(key + ": no argument error for a bad `platform`");
    return 0;
  }
  if (recorded.calls != 1 || recorded.operation != key || recorded.platform != *platform)
    finding(key + " did not reach its operation exactly once with its `platform`");
  if (find_login_site(*platform)) {
    if (!reply || !reply->is_null()) finding(key + " for a known site did not reply null");
  } else {
    expect_error(reply, "Unknown platform", key);
  }
  return 0;
}
