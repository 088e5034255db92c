#include "login/open_login.hpp"

#include <system_error>
#include <thread>

#include "login/sites.hpp"
#include "login/watcher.hpp"

namespace tessel {

namespace {
constexpr Size LOGIN_WINDOW_SIZE{520, 720};
}  // namespace

Status open_login(const AppHandle& app, std::string platform, Sleep sleep) {
  auto found = find_login_site(platform);
  if (!found) return fail(found.error());
  const LoginSite& site = **found;

  if (auto old = app.find_window(site.window_label)) {
    // Commands run inside a loop callback, and a close request only takes effect after it
    // returns; destroying now frees the label for the build below.
    (void)app.destroy_window(*old);
  }

  auto login_url = Url::parse(site.login_url);
  if (!login_url) return fail(login_url.error());
  auto window = app.build_window(WindowSpec{
      .label = std::string(site.window_label),
      .url = std::move(*login_url),
      .title = std::string(site.window_title),
      .inner_size = LOGIN_WINDOW_SIZE,
  });
  if (!window) return fail(window.error());

  auto cookie_url = Url::parse(site.cookie_url);
  if (!cookie_url) return fail(cookie_url.error());
  std::string host = cookie_url->host;
  LoginWatch watch{
      .app = app,
      .cookie_url = std::move(*cookie_url),
      .host = std::move(host),
      .site_key = std::move(platform),
      .window_label = site.window_label,
      .session_cookie = site.session_cookie,
      .cookie_file = site.cookie_file,
  };
  try {
    std::thread(run_watcher, std::move(watch), std::move(sleep)).detach();
  } catch (const std::system_error& e) {
    // The window stays open, unwatched; the page learns why.
    return fail("failed to spawn thread: " + os_error(e.code().value()));
  }
  return {};
}

}  // namespace tessel
