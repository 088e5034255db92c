#pragma once
// Quitting asks every app window's page in turn, as closing one asks its page: the app ends once
// all agree, and none closes before then, so one that says no leaves all as they were. Sign-in
// windows close at once.
#include <vector>

#include "shell/core/windows.hpp"
#include "shell/host/desktop.hpp"
#include "shell/host/page_state.hpp"

namespace tessel::host {

class QuitRound {
 public:
  explicit QuitRound(Desktop& desktop) : desktop_(desktop) {}

  bool asking() const { return !waiting_.empty(); }
  // The window whose page is asked now; none when no quit is under way.
  const Window* asked() const { return waiting_.empty() ? nullptr : &waiting_.front(); }
  // Starts asking `app_windows`, oldest first (by id). Once all agree, or there are none, the
  // desktop quits.
  void start(std::vector<Window> app_windows);
  // The page of `window` agreed to go. True when it was the one asked in this round: the next
  // is asked. False for any other: that window simply closes.
  bool agreed(const Window& window);
  // A page said no: the round ends, every window stays.
  void stays() { waiting_.clear(); }
  // A window went while it was asked: the round goes on with the next.
  void gone(const Window& window);

 private:
  void ask_next();
  Desktop& desktop_;
  std::vector<Window> waiting_;
};

// Whether closing a window asks its page first (its leave question): only the app's own.
inline bool asks_before_closing(const PageState& page) { return page.app_window(); }

}  // namespace tessel::host
