#pragma once
// The server watched from its start: its output kept (the last OUTPUT_TAIL_BYTES, in memory
// only), and its end noticed at once, reaped and told.
#include <functional>

#include "server/status_pages.hpp"
#include "shell/core/shell.hpp"

namespace tessel {

// Called once on the watcher's thread when the server of that generation has ended by itself,
// after it was reaped, its record removed and its output written to our stderr. Not when it
// was taken out and killed at Exit.
using ServerEnded = std::function<void(const AppHandle&, const ProcessEnd&)>;

// Watches the server in ServerProc now. Its output pipe goes to the watcher.
Status watch_server(const AppHandle& app, ServerEnded on_end);

}  // namespace tessel
