#include "shell/host/quit.hpp"

#include <algorithm>

namespace tessel::host {

void QuitRound::start(std::vector<Window> app_windows) {
  std::ranges::sort(app_windows, {}, &Window::id);
  waiting_ = std::move(app_windows);
  ask_next();
}

void QuitRound::ask_next() {
  while (!waiting_.empty()) {
    // A copy: the page may agree at once, and the round move on, before this returns.
    const Window next = waiting_.front();
    if (desktop_.ask_page_to_leave(next)) return;
    waiting_.erase(waiting_.begin());
  }
  desktop_.quit();
}

bool QuitRound::agreed(const Window& window) {
  if (waiting_.empty() || !(waiting_.front() == window)) return false;
  waiting_.erase(waiting_.begin());
  ask_next();
  return true;
}

void QuitRound::gone(const Window& window) {
  if (!waiting_.empty() && waiting_.front() == window) agreed(window);
}

}  // namespace tessel::host
