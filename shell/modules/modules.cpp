#include "shell/modules/modules.hpp"

#include <unistd.h>

#include <array>
#include <fstream>
#include <system_error>

#include "shell/os/files.hpp"
#include "shell/modules/module_args.hpp"
#include "shell/os/os.hpp"
#include "shell/modules/path_text.hpp"
#include "shell/modules/version.hpp"

namespace tessel {

std::uint32_t Resources::add(const std::string& view, Resource resource) {
  by_view_[view].emplace(++last_id_, std::move(resource));
  return last_id_;
}

bool Resources::close(const std::string& view, std::uint32_t id) {
  auto found = by_view_.find(view);
  return found != by_view_.end() && found->second.erase(id) > 0;
}

void Resources::forget(const std::string& view) { by_view_.erase(view); }

namespace detail {
namespace {

namespace fs = std::filesystem;

// The largest image file path|from_path reads: far above any icon, and a device or a huge
// file would otherwise hold the loop thread.
constexpr std::uintmax_t MAX_IMAGE_FILE = 64 << 20;

Json size_json(Size size) { return Json{{"width", size.width}, {"height", size.height}}; }
Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name ? Json(*m.name) : Json(nullptr)},
              {"size", size_json(m.size)},
              {"position", position_json(m.position)},
              {"scaleFactor", m.scale_factor}};
}
Json monitor_json(const std::optional<Monitor>& m) { return m ? monitor_json(*m) : Json(nullptr); }


std::optional<InvokeResult> window_operation(Core& core, const Invoke& call, std::string_view op) {
  Backend& backend = *core.backend;
  Args args(call);
  if (op == "get_all_windows") {
    Json labels = Json::array();
    for (const Window& w : core.windows.all()) labels.push_back(w.label);
    return labels;
  }
  if (op == "theme") return Json(backend.theme() == Theme::Dark ? "dark" : "light");
  if (op == "available_monitors") {
    Json all = Json::array();
    for (const Monitor& m : backend.monitors()) all.push_back(monitor_json(m));
    return all;
  }
  if (op == "primary_monitor") return monitor_json(backend.primary_monitor());
  if (op == "monitor_from_point") {
    TRY_ARG(x, args.number("x"));
    TRY_ARG(y, args.number("y"));
    for (const Monitor& m : backend.monitors())
      if (*x >= m.position.x && *x < m.position.x + m.size.width && *y >= m.position.y &&
          *y < m.position.y + m.size.height)
        return monitor_json(m);
    return Json(nullptr);
  }
  if (op == "cursor_position") {
    auto at = backend.cursor_position();
    if (!at) return std::unexpected("the pointer's position is not known on this desktop");
    return position_json(*at);
  }
  // Android's and iOS's.
  if (op == "activity_name" || op == "scene_identifier") return Json(nullptr);

  auto window = target_window(core, args, call);
  if (!window) return std::unexpected(window.error());
  if (op == "internal_toggle_maximize") {
    if (auto st = backend.toggle_maximize(*window); !st) return std::unexpected(st.error());
    return Json(nullptr);
  }
  auto facts = backend.window_facts(*window);
  if (!facts) return std::unexpected(facts.error());
  const WindowFacts& f = *facts;
  if (op == "title") return Json(f.title);
  if (op == "inner_size") return size_json(f.inner_size);
  if (op == "outer_size") return size_json(f.outer_size);
  if (op == "scale_factor") return Json(f.scale_factor);
  if (op == "current_monitor") return monitor_json(f.monitor);
  if (op == "inner_position" || op == "outer_position") {
    const auto& at = op == "inner_position" ? f.inner_position : f.outer_position;
    if (!at) return std::unexpected("window positions are not known on this desktop");
    return position_json(*at);
  }
  static const std::array<std::pair<std::string_view, bool WindowFacts::*>, 12> FLAGS = {{
      {"is_fullscreen", &WindowFacts::fullscreen},
      {"is_maximized", &WindowFacts::maximized},
      {"is_minimized", &WindowFacts::minimized},
      {"is_focused", &WindowFacts::focused},
      {"is_decorated", &WindowFacts::decorated},
      {"is_resizable", &WindowFacts::resizable},
      {"is_maximizable", &WindowFacts::maximizable},
      {"is_minimizable", &WindowFacts::minimizable},
      {"is_closable", &WindowFacts::closable},
      {"is_visible", &WindowFacts::visible},
      {"is_enabled", &WindowFacts::enabled},
      {"is_always_on_top", &WindowFacts::always_on_top},
  }};
  for (const auto& [name, flag] : FLAGS)
    if (op == name) return Json(f.*flag);
  return std::nullopt;
}

std::optional<InvokeResult> webview_operation(Core& core, const Invoke& call, std::string_view op) {
  Args args(call);
  if (op == "get_all_webviews") {
    // One web view per window, under the window's label.
    Json all = Json::array();
    for (const Window& w : core.windows.all()) all.push_back(Json{{"label", w.label}, {"windowLabel", w.label}});
    return all;
  }
  if (op != "webview_position" && op != "webview_size" && op != "internal_toggle_devtools") return std::nullopt;
  auto window = target_window(core, args, call);
  if (!window) return std::unexpected(window.error());
  if (op == "internal_toggle_devtools") {
    if (auto st = core.backend->toggle_devtools(*window); !st) return std::unexpected(st.error());
    return Json(nullptr);
  }
  auto facts = core.backend->window_facts(*window);
  if (!facts) return std::unexpected(facts.error());
  return op == "webview_size" ? size_json(facts->inner_size) : position_json(facts->webview_position);
}

// How the program was installed: what a package wrote into its resources ("deb"), else "app" for
// <name>.app/Contents/MacOS/<program>; none when it runs from anywhere else (a build folder).
Json bundle_type(Core& core) {
  if (auto resources = core.backend->resource_dir()) {
    std::ifstream marker(*resources / "package-type");
    std::string type;
    if (marker >> type && (type == "deb")) return type;
  }
  auto exe = executable_path();
  if (!exe) return nullptr;
  const fs::path macos = exe->parent_path(), contents = macos.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents" &&
      contents.parent_path().extension() == ".app")
    return "app";
  return nullptr;
}

std::optional<InvokeResult> app_operation(Core& core, const Invoke& call, std::string_view op) {
  Args args(call);
  const Config& config = core.config;
  if (op == "name") return Json(config.package.name);
  if (op == "version") return Json(config.package.version.str());
  if (op == "identifier") return Json(config.identifier);
  if (op == "shell_version") return Json(SHELL_VERSION);
  if (op == "bundle_type") return bundle_type(core);
  if (op == "supports_multiple_windows") return Json(true);
  // Listeners for the application's own events; a desktop sends none of them (Android's
  // back button is one), and they go with the page like the event module's.
  if (op == "register_listener") {
    TRY_ARG(event, args.text("event"));
    TRY_ARG(handler, args.count("handler"));
    core.pages->listeners.add(call.webview_label, "app:" + *event, static_cast<std::int64_t>(*handler));
    return Json(nullptr);
  }
  if (op == "remove_listener") {
    TRY_ARG(event, args.text("event"));
    TRY_ARG(id, args.count("id"));
    core.pages->listeners.remove(call.webview_label, "app:" + *event, static_cast<std::int64_t>(*id));
    return Json(nullptr);
  }
  return std::nullopt;
}

// The folders resolve_directory knows, by the numbers web-view shells give them.
enum class Folder {
  Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video, Resource, Temp,
  AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font, Home, Runtime, Template,
};
constexpr std::array<std::string_view, 23> FOLDER_NAMES = {
    "audio", "cache", "config", "data", "localData", "document", "download", "picture", "public", "video", "resource",
    "temp", "appConfig", "appData", "appLocalData", "appCache", "appLog", "desktop", "executable", "font", "home",
    "runtime", "template"};

std::optional<fs::path> folder_path(Core& core, Folder folder) {
  auto user = [](UserFolder f) { return user_folder(f); };
  auto under = [](std::optional<fs::path> base, const fs::path& rest) -> std::optional<fs::path> {
    if (!base) return std::nullopt;
    return *base / rest;
  };
  auto app_data = [&]() -> std::optional<fs::path> {
    if (core.app_data) return core.app_data();
    return under(user(UserFolder::Data), core.config.identifier);
  };
  switch (folder) {
    case Folder::Audio: return user(UserFolder::Audio);
    case Folder::Cache: return user(UserFolder::Cache);
    case Folder::Config: return user(UserFolder::Config);
    case Folder::Data: return user(UserFolder::Data);
    case Folder::LocalData: return user(UserFolder::LocalData);
    case Folder::Document: return user(UserFolder::Document);
    case Folder::Download: return user(UserFolder::Download);
    case Folder::Picture: return user(UserFolder::Picture);
    case Folder::Public: return user(UserFolder::Public);
    case Folder::Video: return user(UserFolder::Video);
    case Folder::Desktop: return user(UserFolder::Desktop);
    case Folder::Executable: return user(UserFolder::Executable);
    case Folder::Font: return user(UserFolder::Font);
    case Folder::Home: return user(UserFolder::Home);
    case Folder::Runtime: return user(UserFolder::Runtime);
    case Folder::Template: return user(UserFolder::Template);
    case Folder::Temp: return user(UserFolder::Temp);
    case Folder::Resource: {
      auto dir = core.backend->resource_dir();
      return dir ? std::optional<fs::path>(*dir) : std::nullopt;
    }
    case Folder::AppConfig: return under(user(UserFolder::Config), core.config.identifier);
    case Folder::AppCache: return under(user(UserFolder::Cache), core.config.identifier);
    case Folder::AppData:
    case Folder::AppLocalData: return app_data();
    case Folder::AppLog: return under(app_data(), "logs");
  }
  return std::nullopt;
}

Result<Folder> folder_arg(const Json* v) {
  if (v && whole(*v) && v->get<std::uint64_t>() >= 1 && v->get<std::uint64_t>() <= FOLDER_NAMES.size())
    return static_cast<Folder>(v->get<std::uint64_t>());
  if (v && v->is_string())
    for (std::size_t i = 0; i < FOLDER_NAMES.size(); ++i)
      if (FOLDER_NAMES[i] == v->get<std::string>()) return static_cast<Folder>(i + 1);
  return fail("expected the member `directory` to name a folder (1 to 23, or \"home\", \"appData\" and the like)");
}

std::optional<InvokeResult> path_operation(Core& core, const Invoke& call, std::string_view op) {
  Args args(call);
  if (op == "resolve_directory") {
    auto folder = folder_arg(args.member("directory"));
    if (!folder) return args.invalid(folder.error());
    TRY_ARG(rest, args.optional_text("path"));
    auto dir = folder_path(core, *folder);
    if (!dir || dir->empty())
      return std::unexpected("the " + std::string(FOLDER_NAMES[static_cast<std::size_t>(*folder) - 1]) +
                             " folder is not known on this system");
    return Json(path_text::join({dir->string(), rest->value_or("")}));
  }
  if (op == "resolve" || op == "join") {
    TRY_ARG(paths, args.texts("paths"));
    if (op == "join") return Json(path_text::join(*paths));
    std::error_code ec;
    return Json(path_text::resolve(*paths, fs::current_path(ec).string()));
  }
  if (op != "normalize" && op != "dirname" && op != "extname" && op != "basename" && op != "is_absolute")
    return std::nullopt;
  TRY_ARG(path, args.text("path"));
  if (op == "normalize") return Json(path_text::normalize(*path));
  if (op == "dirname") return Json(path_text::dirname(*path));
  if (op == "extname") return Json(path_text::extname(*path));
  if (op == "is_absolute") return Json(path_text::is_absolute(*path));
  TRY_ARG(ext, args.optional_text("ext"));
  return Json(path_text::basename(*path, ext->value_or("")));
}

Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return fail("cannot read " + path + ": " + ec.message());
  if (!fs::is_regular_file(status)) return fail("cannot read " + path + ": not a file");
  if (fs::file_size(path, ec) > MAX_IMAGE_FILE) return fail("cannot read " + path + ": larger than 64 MiB");
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return fail("cannot read " + path);
  return bytes;
}

std::optional<InvokeResult> image_operation(Core& core, const Invoke& call, std::string_view op) {
  Args args(call);
  Resources& resources = core.pages->resources;
  auto keep = [&](Image image) {
    return Json(resources.add(call.webview_label, Resource(std::make_shared<const Image>(std::move(image)))));
  };
  if (op == "new") {
    TRY_ARG(rgba, args.bytes("rgba"));
    TRY_ARG(width, args.count("width"));
    TRY_ARG(height, args.count("height"));
    if (*width == 0 || *height == 0 || *width > (1 << 15) || *height > (1 << 15) ||
        rgba->size() != *width * *height * 4)
      return args.invalid("expected `rgba` to hold width × height × 4 bytes of a non-empty image");
    return keep(Image{{static_cast<int>(*width), static_cast<int>(*height)}, std::move(*rgba)});
  }
  if (op == "from_bytes" || op == "from_path") {
    Result<std::vector<std::uint8_t>> bytes;
    if (op == "from_bytes") {
      bytes = args.bytes("bytes");
      if (!bytes) return args.invalid(bytes.error());
    } else {
      TRY_ARG(path, args.text("path"));
      if (!path_text::is_absolute(*path)) return args.invalid("expected an absolute `path`");
      bytes = read_image_file(*path);
      if (!bytes) return std::unexpected(bytes.error());
    }
    auto image = core.backend->decode_image(*bytes);
    if (!image) return std::unexpected(image.error());
    return keep(std::move(*image));
  }
  if (op != "rgba" && op != "size") return std::nullopt;
  TRY_ARG(rid, args.count("rid"));
  auto image = *rid <= UINT32_MAX ? resources.get<const Image>(call.webview_label, static_cast<std::uint32_t>(*rid)) : nullptr;
  if (!image) return args.invalid("no image with id " + std::to_string(*rid) + " in this page");
  if (op == "size") return size_json(image->size);
  return Json(image->rgba);
}

std::optional<InvokeResult> resources_operation(Core& core, const Invoke& call, std::string_view op) {
  if (op != "close") return std::nullopt;
  Args args(call);
  TRY_ARG(rid, args.count("rid"));
  // A tray icon closed is a tray icon gone.
  if (auto tray = *rid <= UINT32_MAX ? core.pages->resources.get<TrayNode>(call.webview_label, static_cast<std::uint32_t>(*rid)) : nullptr)
    core.backend->remove_tray(tray->icon.id);
  if (*rid > UINT32_MAX || !core.pages->resources.close(call.webview_label, static_cast<std::uint32_t>(*rid)))
    return args.invalid("no resource with id " + std::to_string(*rid) + " in this page");
  return Json(nullptr);
}

}  // namespace

void deliver_event(Core& core, const std::optional<std::string>& target, std::string_view event,
                   const Json& payload) {
  std::optional<std::string> script;  // written once, and only when someone listens
  for (const auto& label : core.pages->listeners.listening(std::string(event))) {
    if (target && *target != label) continue;
    auto window = core.windows.find(label);
    if (!window) continue;
    if (!script) script = dispatch_script(event, payload);
    core.backend->run_script(*window, *script);
  }
}

std::optional<InvokeResult> module_operation(Core& core, const Invoke& call) {
  std::string_view key = call.command;
  if (!is_module_operation(key)) return std::nullopt;
  key.remove_prefix(MODULE_PREFIX.size());
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const std::string_view module = key.substr(0, bar), op = key.substr(bar + 1);

  if (module == "event") {
    auto to = [&core](std::optional<std::string> target) {
      return [&core, target](std::string_view event, const Json& payload) {
        deliver_event(core, target, event, payload);
        return Status{};
      };
    };
    return event_operation(
        call, core.pages->listeners, to(std::nullopt),
        [&](const std::string& target, std::string_view event, const Json& payload) { return to(target)(event, payload); });
  }
  if (module == "app") return app_operation(core, call, op);
  if (module == "window") return window_operation(core, call, op);
  if (module == "webview") return webview_operation(core, call, op);
  if (module == "path") return path_operation(core, call, op);
  if (module == "image") return image_operation(core, call, op);
  if (module == "resources") return resources_operation(core, call, op);
  if (module == "menu") return menu_operation(core, call, op);
  if (module == "tray") return tray_operation(core, call, op);
  return std::nullopt;
}

}  // namespace detail
}  // namespace tessel
