#pragma once
// What the host's rules have the platform do, beside Backend's methods: a backend implements
// both, so a half-written one does not compile.
#include <string>

#include "shell/core/windows.hpp"

namespace tessel::host {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // `uri` opened by the desktop's program for it (the browser for the web), after the fact: a
  // failure goes to stderr.
  virtual void open_outside(const std::string& uri) = 0;
  // Asks the page of `window` whether it may go (its beforeunload), as closing it does; the
  // answer comes back as a close of its page, or not at all. False when there is no such window.
  virtual bool ask_page_to_leave(const Window& window) = 0;
  // The app ends: its loop stops.
  virtual void quit() = 0;
};

}  // namespace tessel::host
