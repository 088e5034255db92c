#pragma once
#include <string>

#include "shell/base/time.hpp"
#include "shell/core/shell.hpp"

namespace tessel {

// Opens (or replaces) the site's login window and starts its watcher on a detached thread.
// Success means only that the window is open and watched; the outcome comes later as an event.
// `sleep` paces the watcher; tests pass their own.
Status open_login(const AppHandle& app, std::string platform, Sleep sleep = real_sleep);

}  // namespace tessel
