#pragma once
// What the rules keep of one window and the page it shows: the backend holds one beside its
// native handles and hands it to the rules with every fact of that window.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessel::host {

using Clock = std::chrono::steady_clock;

// The rules differ by what a window is for.
enum class WindowKind {
  App,          // opened on the front end: the app's own pages
  SignIn,       // a sign-in site's (a login window)
  SignInPopup,  // a pop-up of one, which a sign-in site opened
};

// What the frames of a page said they asked for last, by kind ("dialog", "clipboard", "query"):
// the frame's origin and when. The engine's own request follows at once, naming only the window.
class FrameAsks {
 public:
  void told(std::string_view kind, std::string origin, Clock::time_point at);
  // The origin of the frame that asked for `kind` just now, if its page said so; the word is
  // used up.
  std::optional<std::string> asker(std::string_view kind, Clock::time_point now);

 private:
  std::map<std::string, std::pair<std::string, Clock::time_point>, std::less<>> asked_;
};

struct PageState {
  explicit PageState(WindowKind kind) : kind(kind) {}
  WindowKind kind;
  bool app_window() const { return kind == WindowKind::App; }

  // Of the page committed last: whether the app's own server served it, and whether it is one of
  // the app's own pages from memory (whose control links count).
  bool from_own_server = false;
  bool showing_app_page = false;
  bool app_page_started = false;  // the load started last is such a page
  std::string app_load;           // what the app itself asked the view to load last

  // The last addresses off the front end that the page's frames were let go to since it
  // committed, and whether a click or key asked: the main frame's is decided once it fails or its
  // response comes.
  std::deque<std::pair<std::string, bool>> leaving;
  // Presses of a button or key in the window, the last that opened something, and when the
  // newest came.
  std::uint64_t presses = 0;
  std::uint64_t presses_used = 0;
  Clock::time_point pressed_at{};
  FrameAsks asked;

  // The page's dialogs: how many came one soon after another, and whether the user stopped them.
  unsigned dialog_run = 0;
  Clock::time_point last_dialog_answered{};
  bool dialogs_stopped = false;

  bool close_asked = false;  // its page is asked whether it may go
  std::string ended_uri;     // the address of a page whose web process ended under it

  void press(Clock::time_point now) {
    ++presses;
    pressed_at = now;
  }
  // A press not yet used to open something, and made just now; used up now.
  bool take_press(Clock::time_point now);
  // A page committed at `uri`: what was the old page's goes. Whether it counts as the app's own
  // page from memory.
  void committed(std::string_view uri);
};

}  // namespace tessel::host
