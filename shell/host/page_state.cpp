#include "shell/host/page_state.hpp"

namespace tessel::host {

namespace {
// The engine's request follows the word at once; an older word was for a request it answered
// itself.
constexpr auto FRESH = std::chrono::seconds(2);
// What a press lets the page do, it lets it do at once, as browsers hold a click's leave to open
// windows and download ("transient activation"); later, any frame might claim it.
constexpr auto PRESS_HOLDS = std::chrono::seconds(5);
}  // namespace

void FrameAsks::told(std::string_view kind, std::string origin, Clock::time_point at) {
  asked_.insert_or_assign(std::string(kind), std::pair{std::move(origin), at});
}

std::optional<std::string> FrameAsks::asker(std::string_view kind, Clock::time_point now) {
  auto it = asked_.find(kind);
  if (it == asked_.end()) return std::nullopt;
  auto [origin, at] = std::move(it->second);
  asked_.erase(it);
  if (now - at > FRESH) return std::nullopt;
  return origin;
}

bool PageState::take_press(Clock::time_point now) {
  if (presses == presses_used || now - pressed_at > PRESS_HOLDS) return false;
  presses_used = presses;
  return true;
}

void PageState::committed(std::string_view uri) {
  // Every page loaded from memory with no base commits as about:blank, a notice as well; only
  // the one the app started as its own counts.
  showing_app_page = std::exchange(app_page_started, false) && uri == "about:blank";
  from_own_server = false;
  dialogs_stopped = false;
  dialog_run = 0;
  leaving.clear();
}

}  // namespace tessel::host
