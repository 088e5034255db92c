/*
 * Answers the engine's questions about where an app page may go: may_go and keep_app_page decide a
 * frame's navigation, open_window a new window, and refuse_download a download. They share
 * PageState: may_go records web addresses off the front end in page.leaving with whether a gesture
 * asked, and keep_app_page later finds the newest entry for its address to decide whether to open
 * it outside. Each outside opening and each new window spends the page's press through take_press,
 * and their refusals go to stderr with a reason.
 */
#include "shell/host/navigation.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "shell/core/backend.hpp"
#include "shell/core/bridge_script.hpp"

namespace tessel::host {
namespace {

constexpr const char* NOT_ASKED = "no click or key asked for it";
constexpr const char* ASKED_ONCE = "one click or key opens one window or program";

void refused(std::string_view uri, const char* why) {
  std::fprintf(stderr, "refused to open %.*s: %s\n", static_cast<int>(uri.size()), uri.data(), why);
}

}  // namespace

bool shown_in_engine(std::string_view uri) {
  // The schemes the engine loads itself; any other goes to the desktop's program.
  static constexpr std::array<std::string_view, 9> SHOWN = {"http", "https",      "about",       "data",        "blob",
                                                            "file", "javascript", BRIDGE_SCHEME, CONTROL_SCHEME};
  const auto scheme = scheme_of(uri);
  // scheme_of already lowercases, so "HTTPS:" matches; an address with no scheme matches nothing.
  return !scheme.empty() && std::ranges::find(SHOWN, scheme) != SHOWN.end();
}

void Navigation::open_outside_if_asked(PageState& page, std::string_view uri, bool asked) {
  if (!asked) return refused(uri, NOT_ASKED);
  // Only an address a gesture asked for reaches take_press.
  if (!page.take_press(Clock::now())) return refused(uri, ASKED_ONCE);
  desktop_.open_outside(std::string(uri));
}

bool Navigation::may_go(PageState& page, std::string_view uri, bool gesture) {
  // The app's own load_url is no page's navigation.
  if (std::exchange(page.app_load, {}) == uri) return true;
  if (!shown_in_engine(uri)) {
    open_outside_if_asked(page, uri, gesture);
    return false;
  }
  // Non-web schemes the engine shows, unparsable addresses and the front end's own go unrecorded.
  if (!is_web(uri) || !Url::parse(uri) || front_end_.is(uri)) return true;
  // A page that keeps moving its frames (an advert rotating) keeps only the newest.
  constexpr std::size_t REMEMBERED = 32;
  // At 32 entries the oldest goes first, so leaving never grows past REMEMBERED.
  if (page.leaving.size() == REMEMBERED) page.leaving.pop_front();
  page.leaving.emplace_back(uri, gesture);
  return true;
}

bool Navigation::keep_app_page(PageState& page, std::string_view uri) {
  if (!page.app_window() || !is_web(uri) || front_end_.is(uri)) return false;
  // The search runs from the newest entry, so a repeated address uses its latest gesture flag.
  auto asked = std::find_if(page.leaving.rbegin(), page.leaving.rend(), [&](const auto& l) { return l.first == uri; });
  open_outside_if_asked(page, uri, asked != page.leaving.rend() && asked->second);
  // True even when nothing opens: the load off the front end is stopped either way.
  return true;
}

bool Navigation::open_window(PageState& page, std::string_view uri, bool gesture, std::string_view referer,
                             std::size_t app_windows_open) {
  if (!front_end_.is(uri)) {
    // A non-web address the engine shows, such as data: or about:, is dropped with no message.
    if (is_web(uri) || !shown_in_engine(uri)) open_outside_if_asked(page, uri, gesture);
    return false;
  }
  // A frame of another origin in an app page gets no window of the app, with its bridge.
  if (!front_end_.asked(referer)) return refused(uri, "only the app's own pages open its windows"), false;
  if (!gesture) return refused(uri, NOT_ASKED), false;
  if (app_windows_open >= MAX_APP_WINDOWS) return refused(uri, "the app has as many windows open as it may"), false;
  if (!page.take_press(Clock::now())) return refused(uri, ASKED_ONCE), false;
  return true;
}

std::optional<std::string> Navigation::refuse_download(PageState* page, std::string_view uri,
                                                       std::string_view referer) {
  // An empty reason is still a refusal: no page, or a window not of the app, never downloads.
  if (!page || !page->app_window()) return std::string();
  // What the front end made downloads freely; anything else spends the page's press.
  if (!front_end_.made(uri, referer) && !page->take_press(Clock::now())) return std::string(NOT_ASKED);
  return std::nullopt;
}

std::string popup_label(std::uint64_t n) { return "popup-" + std::to_string(n); }

Size popup_size(int width, int height) {
  // Each side falls back on its own: (0, 300) gives 500 by 300.
  return {width > 0 ? width : POPUP_SIZE.width, height > 0 ? height : POPUP_SIZE.height};
}

}  // namespace tessel::host
