// The path module: the user's folders, and path texts as Node's `path` (POSIX) handles them.
#include <array>
#include <system_error>

#include "shell/modules/modules.hpp"
#include "shell/modules/operation.hpp"
#include "shell/modules/path_text.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The folders resolve_directory knows, by the numbers web-view shells give them.
// clang-format off
enum class Folder {
  // Audio starts at 1 so the enumerators run 1 to 23; the value v matches FOLDER_NAMES[v - 1], so
  // both lists must keep the same order.
  Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video, Resource, Temp,
  AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font, Home, Runtime, Template,
};
// Indexed by enumerator value minus one in folder_arg and in resolve_directory's error text.
constexpr std::array<std::string_view, 23> FOLDER_NAMES = {
    "audio", "cache", "config", "data", "localData", "document", "download", "picture", "public", "video", "resource",
    "temp", "appConfig", "appData", "appLocalData", "appCache", "appLog", "desktop", "executable", "font", "home",
    "runtime", "template"};

// The user's folders that are the system's alone.
constexpr std::array<std::pair<Folder, UserFolder>, 17> USER_FOLDERS = {{
    {Folder::Audio, UserFolder::Audio}, {Folder::Cache, UserFolder::Cache}, {Folder::Config, UserFolder::Config},
    {Folder::Data, UserFolder::Data}, {Folder::LocalData, UserFolder::LocalData},
    {Folder::Document, UserFolder::Document}, {Folder::Download, UserFolder::Download},
    {Folder::Picture, UserFolder::Picture}, {Folder::Public, UserFolder::Public}, {Folder::Video, UserFolder::Video},
    {Folder::Desktop, UserFolder::Desktop}, {Folder::Executable, UserFolder::Executable},
    {Folder::Font, UserFolder::Font}, {Folder::Home, UserFolder::Home}, {Folder::Runtime, UserFolder::Runtime},
    {Folder::Template, UserFolder::Template}, {Folder::Temp, UserFolder::Temp},
}};
// clang-format on

std::optional<fs::path> under(std::optional<fs::path> base, const fs::path& rest) {
  // An unknown base stays unknown instead of becoming a relative path made of rest alone.
  if (!base) return std::nullopt;
  return *base / rest;
}

// The host's own app_data, when set, wins; otherwise the folder is the user's Data folder plus the
// app identifier.
std::optional<fs::path> app_data(const ModuleHost& host) {
  if (host.app_data) return host.app_data();
  return under(user_folder(UserFolder::Data), host.app.config().identifier);
}

// Folders the system owns come straight from USER_FOLDERS; the rest are built below from the
// resource folder or the app identifier.
std::optional<fs::path> folder_path(const ModuleHost& host, Folder folder) {
  for (const auto& [f, user] : USER_FOLDERS)
    if (f == folder) return user_folder(user);
  const std::string& identifier = host.app.config().identifier;
  switch (folder) {
    case Folder::Resource: {
      auto dir = host.backend.resource_dir();
      // Any failure of resource_dir becomes an unknown folder rather than an error.
      return dir ? std::optional<fs::path>(*dir) : std::nullopt;
    }
    case Folder::AppConfig: return under(user_folder(UserFolder::Config), identifier);
    case Folder::AppCache: return under(user_folder(UserFolder::Cache), identifier);
    case Folder::AppData:
    // Both names resolve to the same folder.
    case Folder::AppLocalData: return app_data(host);
    case Folder::AppLog: return under(app_data(host), "logs");
    default: return std::nullopt;
  }
}

// Takes a number from 1 to 23 or an exact, case-sensitive name: 21 and "home" both give Home,
// while 0, 24, "Home" and a missing member give the error.
Result<Folder> folder_arg(const Json* v) {
  if (v && whole(*v) && v->get<std::uint64_t>() >= 1 && v->get<std::uint64_t>() <= FOLDER_NAMES.size())
    return static_cast<Folder>(v->get<std::uint64_t>());
  if (v && v->is_string())
    for (std::size_t i = 0; i < FOLDER_NAMES.size(); ++i)
      if (FOLDER_NAMES[i] == v->get<std::string>()) return static_cast<Folder>(i + 1);
  return fail("expected the member `directory` to name a folder (1 to 23, or \"home\", \"appData\" and the like)");
}

InvokeResult resolve_directory(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(folder, folder_arg(args.member("directory")));
  TRY_ARG(rest, args.optional_text("path"));
  auto dir = folder_path(host, *folder);
  // An empty path counts as unknown too, so a folder is never joined from nothing.
  if (!dir || dir->empty())
    return std::unexpected("the " + std::string(FOLDER_NAMES[static_cast<std::size_t>(*folder) - 1]) +
                           " folder is not known on this system");
  // With no `path` member the folder is joined with an empty text.
  return Json(path_text::join({dir->string(), rest->value_or("")}));
}

InvokeResult resolve(const ModuleHost&, const Invoke& call) {
  Args args(call);
  TRY_ARG(paths, args.texts("paths"));
  std::error_code ec;
  // The error_code overload does not throw; if the working folder cannot be read, current_path
  // gives an empty path and resolve gets an empty base.
  return Json(path_text::resolve(*paths, fs::current_path(ec).string()));
}

InvokeResult join(const ModuleHost&, const Invoke& call) {
  Args args(call);
  TRY_ARG(paths, args.texts("paths"));
  return Json(path_text::join(*paths));
}

InvokeResult basename(const ModuleHost&, const Invoke& call) {
  Args args(call);
  TRY_ARG(path, args.text("path"));
  TRY_ARG(ext, args.optional_text("ext"));
  // No `ext` passes an empty text.
  return Json(path_text::basename(*path, ext->value_or("")));
}

// An operation on the text member `path` alone.
template <auto apply>
InvokeResult on_path(const ModuleHost&, const Invoke& call) {
  Args args(call);
  TRY_ARG(path, args.text("path"));
  return Json(apply(*path));
}

// Each entry pairs the command name callers use with its handler.
constexpr Operation OPERATIONS[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", on_path<path_text::normalize>},
    {"join", join},
    {"dirname", on_path<path_text::dirname>},
    {"extname", on_path<path_text::extname>},
    {"basename", basename},
    {"is_absolute", on_path<path_text::is_absolute>},
};

}  // namespace

// constinit makes the module constant-initialized, so its value is set before any dynamic
// initialization runs.
constinit const Module PATH_MODULE{.name = "path", .operations = OPERATIONS};

}  // namespace tessel
