#include "app/config.hpp"

#include "app/access.hpp"
#include "product/identity.hpp"
#include "server/main_window.hpp"

#include <array>

namespace tessel {
namespace {

constexpr std::array<std::uint8_t, 32 * 32 * 4> ICON_RGBA = {
#include "app/icon_rgba.inc"
};

}  // namespace

Result<Config> generate_config() {
  Config c;
  c.product_name = PRODUCT_NAME;
  c.version = APP_VERSION;
  c.identifier = APP_IDENTIFIER;

  auto frontend = Url::parse(main_window_address() + "/");
  if (!frontend) return fail("front-end address: " + frontend.error());
  c.frontend_url = *frontend;
  auto dev = Url::parse("http://localhost:3000/");
  if (!dev) return fail("development address: " + dev.error());
  c.dev_url = *dev;
  // The main window: the main-window thread opens it once the server answers; the pages' new
  // windows are made like it.
  c.app.windows = {WindowSpec{
      .label = "main",
      .url = c.frontend_url,
      .title = "Tessel",
      .inner_size = {1100, 780},
      .min_inner_size = Size{380, 600},
  }};

  // Every page comes from the local server: no windows of the shell's own, no tray, no
  // injected convenience object, no policy headers, no local-file protocol.
  c.app.security.pattern = SecurityConfig::Pattern::Direct;

  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns"};
  c.bundle.external_programs = {"binaries/node", "binaries/yt-dlp", "binaries/ffmpeg", "binaries/gallery-dl"};
  c.bundle.minimum_macos_version = "12.0";

  auto version = SemVer::parse(c.version);
  if (!version) return fail(version.error());
  // The program is named after the executable: no main_binary_name.
  c.package = {.name = c.product_name,
               .version = *version,
               .authors = "Lumora",
               .executable_name = std::string(APP_EXECUTABLE)};

  auto access = build_access_rules();
  if (!access) return fail(access.error());
  c.access = std::move(*access);

  c.default_icon = {.rgba = ICON_RGBA, .width = 32, .height = 32};
  return c;
}

}  // namespace tessel
