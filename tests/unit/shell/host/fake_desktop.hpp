#pragma once
// What the host's rules had the platform do, recorded; pages answer the leave question as told.
#include <functional>
#include <string>
#include <vector>

#include "shell/host/desktop.hpp"

namespace tessel::testing {

struct FakeDesktop : host::Desktop {
  std::vector<std::string> opened;
  std::vector<Window> asked;
  int quits = 0;
  // Whether a window is there to be asked; what its page then does, if anything, at once.
  std::function<bool(const Window&)> present = [](const Window&) { return true; };
  std::function<void(const Window&)> page_answers = [](const Window&) {};

  void open_outside(const std::string& uri) override { opened.push_back(uri); }
  bool ask_page_to_leave(const Window& window) override {
    if (!present(window)) return false;
    asked.push_back(window);
    page_answers(window);
    return true;
  }
  void quit() override { ++quits; }
};

}  // namespace tessel::testing
