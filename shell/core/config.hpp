#pragma once
// The record the application hands to the shell when it is built. The program fills it once,
// at start-up, and nothing reads it from a file. It holds only what the shell or the app reads.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/base/url.hpp"
#include "shell/core/access.hpp"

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
  // The window takes its page's title, and `title` only while the page has none: a window a page
  // opened, as one of many documents.
  bool title_from_page = false;
};

struct AppSettings {
  // The app's windows. The shell opens none of them itself (the main-window thread opens
  // "main"); a new window that a page of the front end asks for takes the first one's sizes and
  // title.
  std::vector<WindowSpec> windows;
};

struct PackageInfo {
  std::string name;             // the app module's `name` reply
  SemVer version;               // the app module's `version` reply
  std::string executable_name;  // the program's name too, unless main_binary_name gives another
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // rows top to bottom, not owned
  std::uint32_t width = 0, height = 0;
};

struct Config {
  std::string product_name;
  std::string identifier;
  std::optional<std::string> main_binary_name;  // the program's name; none: package.executable_name
  Url frontend_url;
  AppSettings app;
  PackageInfo package;
  Icon default_icon;
  AccessRules access;
};

}  // namespace tessel
