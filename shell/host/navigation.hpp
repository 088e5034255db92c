#pragma once
// Where the pages of the app's own windows may go, and which new windows they open. The window
// stays the app's: an address of another origin goes to the user's browser, one of a scheme the
// engine cannot show to the desktop's program for it, each only when a click or a key asked for
// it; the page stays. Each click or key opens at most one window or program, and only pages of
// the app's own origin open windows of the app. Sign-in windows go wherever their sign-in takes
// them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/config.hpp"
#include "shell/core/windows.hpp"
#include "shell/host/desktop.hpp"
#include "shell/host/front_end.hpp"
#include "shell/host/page_state.hpp"

namespace tessel::host {

// Windows of the app's pages open at once: enough for any app, and a bound on what a page that
// opens them in a loop takes.
inline constexpr std::size_t MAX_APP_WINDOWS = 20;
// Pop-ups of one sign-in window open at once: a sign-in needs one or two; a page that opens them
// in a loop would otherwise fill the screen and the memory.
inline constexpr std::size_t MAX_POPUPS = 4;
// A pop-up's size when its page names none; about what sign-in partners ask for.
inline constexpr Size POPUP_SIZE{500, 640};

// Anything else ends on the engine's "can't be shown" page.
bool shown_in_engine(std::string_view uri);

class Navigation {
 public:
  Navigation(FrontEnd front_end, Desktop& desktop) : front_end_(std::move(front_end)), desktop_(desktop) {}

  // A frame of the page in `page`'s window is about to go to `uri` (`gesture`: a click or key
  // asked). False when it must not load; what was asked for has been opened outside, if it may.
  // The engine does not say which frame: one off the front end is let go, and if it was the main
  // frame's, `keep_app_page` hears of it before anything of it is shown.
  bool may_go(PageState& page, std::string_view uri, bool gesture);
  // The main frame of an app page was on its way off the front end to `uri`: its request failed
  // or its response came. True when it was such a load: the page stays, and the address goes to
  // the browser if a click or key asked for it.
  bool keep_app_page(PageState& page, std::string_view uri);

  // window.open or target=_blank in `page`'s window, asked for by the document at `referer`.
  // True when the app opens a window of its own on `uri`, built as the first was; otherwise it
  // has been opened outside if it may, or refused with its reason on stderr.
  bool open_window(PageState& page, std::string_view uri, bool gesture, std::string_view referer,
                   std::size_t app_windows_open);
  // A response in `page`'s window became a download: why it may not, or nothing when it may.
  // Only the app's own windows download; a frame of another origin in them downloads once per
  // click or key, as browsers let it.
  std::optional<std::string> refuse_download(PageState* page, std::string_view uri, std::string_view referer);

 private:
  void open_outside_if_asked(PageState& page, std::string_view uri, bool asked);
  FrontEnd front_end_;
  Desktop& desktop_;
};

// "popup-<n>": never a login window's "login-<site>", nor any window the access rules grant.
std::string popup_label(std::uint64_t n);
// Whether a sign-in window with `open` pop-ups (shown or being prepared) may get another.
inline bool may_open_popup(std::size_t open) { return open < MAX_POPUPS; }
// The size a pop-up's page asked for, where it asked for one.
Size popup_size(int width, int height);

}  // namespace tessel::host
