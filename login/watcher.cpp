#include "login/watcher.hpp"

#include <algorithm>

#include "login/netscape.hpp"

namespace tessel {

void run_watcher(LoginWatch watch, const Sleep& sleep) {
  for (int check = 0; check < LOGIN_MAX_CHECKS; ++check) {
    sleep(LOGIN_CHECK_INTERVAL);
    // Looked up afresh each time: the user may have closed it, or a later open_login replaced it.
    auto window = watch.app.find_window(watch.window_label);
    if (!window) return;
    auto cookies = watch.app.cookies(*window, watch.cookie_url);
    if (!cookies) continue;
    bool signed_in =
        std::ranges::any_of(*cookies, [&](const CookieRecord& cookie) { return cookie.name == watch.session_cookie; });
    if (!signed_in) continue;

    auto exported = export_cookies(*cookies, watch.host, watch.cookie_file);
    // Nobody is left to tell if these fail; the pages simply hear nothing.
    (void)watch.app.emit(exported ? "login-complete" : "login-error", Json(watch.site_key));
    (void)watch.app.close_window(*window);
    return;
  }
}

}  // namespace tessel
