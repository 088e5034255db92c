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
  c.identifier = APP_IDENTIFIER;

  auto frontend = Url::parse(main_window_address() + "/");
  if (!frontend) return fail("front-end address: " + frontend.error());
  c.frontend_url = *frontend;
  // The main window: the main-window thread opens it once the server answers; the pages' new
  // windows are made like it.
  c.app.windows = {WindowSpec{
      .label = "main",
      .url = c.frontend_url,
      .title = "Tessel",
      .inner_size = {1100, 780},
      .min_inner_size = Size{380, 600},
  }};

  auto version = SemVer::parse(APP_VERSION);
  if (!version) return fail(version.error());
  // The program is named after the executable: no main_binary_name.
  c.package = {.name = c.product_name, .version = *version, .executable_name = std::string(APP_EXECUTABLE)};

  auto access = build_access_rules();
  if (!access) return fail(access.error());
  c.access = std::move(*access);

  c.default_icon = {.rgba = ICON_RGBA, .width = 32, .height = 32};
  return c;
}

}  // namespace tessel
