#pragma once
// The record the application hands to the shell when it is built. The program fills it once,
// at start-up, and nothing reads it from a file. A field marked "held" is kept only because the
// record must hold it: nothing in the shell reads it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/access.hpp"
#include "shell/base/url.hpp"

namespace tessel {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  static Result<SemVer> parse(std::string_view text);
  std::string str() const;
  bool operator==(const SemVer&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct WindowSpec {
  std::string label;
  Url url;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  // The window opens on this page of the app's own instead of `url`; `url` still says which
  // pages the window is for.
  std::optional<std::string> page;
};

// Held, all of it.
struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::map<std::string, std::string> headers;
  bool freeze_prototype = false;
  bool file_protocol = false;                // the shell's protocol that reads local files into pages
  std::vector<std::string> file_protocol_scope;
  enum class Pattern { Direct, Isolated } pattern = Pattern::Direct;
  std::vector<std::string> capabilities;     // empty: every capability of the application applies
};

// Held, all of it but `windows`.
struct AppSettings {
  // The app's windows. The shell opens none of them itself; a new window that a page of the
  // front end asks for takes the first one's sizes and title.
  std::vector<WindowSpec> windows;
  bool tray_icon = false;
  bool macos_private_api = false;
  bool global_script_object = false;
  SecurityConfig security;
};

// Held, all of it.
struct BundleSettings {
  std::vector<std::string> icons;
  std::vector<std::string> external_programs;
  std::vector<std::string> resources;
  std::string minimum_macos_version;
  std::vector<std::string> package_formats;  // empty: the shell's defaults
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;          // held
  std::string executable_name;  // the program's name too, unless main_binary_name gives another
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // rows top to bottom, not owned
  std::uint32_t width = 0, height = 0;
};

struct Config {
  std::string product_name;
  std::string version;                          // held; the shell reads package.version
  std::string identifier;
  std::optional<std::string> main_binary_name;  // the program's name; none: package.executable_name
  Url frontend_url;
  Url dev_url;                                  // held
  AppSettings app;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json> plugins;  // held
  PackageInfo package;
  Icon default_icon;
  std::vector<std::string> built_in_pages;  // held: page files compiled into the program
  AccessRules access;
};

}  // namespace tessel
