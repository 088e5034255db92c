#pragma once
// The main-window thread: wait until the server's port accepts connections, then open "main"
// on the front end, showing the user meanwhile why there is nothing yet.
#include <functional>
#include <string>
#include <string_view>

#include "shell/base/result.hpp"
#include "shell/base/time.hpp"
#include "shell/core/config.hpp"
#include "shell/core/shell.hpp"

namespace tessel {

inline constexpr int PROBE_ATTEMPTS = 120;
inline constexpr std::chrono::milliseconds PROBE_INTERVAL{250};

// "http://127.0.0.1:3017": the one text both the window address and the probe address
// come from, so the two cannot disagree.
std::string main_window_address();
// The address without its "http://", as "host:port".
std::string probe_address_of(std::string_view address);

// Opens a TCP connection to an IPv4 "a.b.c.d:port" and closes it at once, sending nothing.
bool tcp_connect(std::string_view address);

using Connect = std::function<bool()>;

// Tries `connect` until it succeeds, at most PROBE_ATTEMPTS times, sleeping PROBE_INTERVAL
// after each failure (the last one too). Returns the number of attempts.
int probe_server(const Connect& connect, const Sleep& sleep);

// The thread's body: it opens "main" as the configuration describes it. `connect` defaults to
// the server's probe address. While the port does not answer, "main" shows a page of the app's
// own: starting (after a second), the server stopped, or it did not answer in PROBE_ATTEMPTS
// (then, while the server runs, the port is watched on); once it answers, the front end. A
// `restart` takes over the "main" that shows the stopped page.
void main_window_thread(AppHandle app, Sleep sleep = real_sleep, Connect connect = {}, bool restart = false);

// Starts the thread detached.
Status spawn_main_window_thread(const AppHandle& app, Sleep sleep = real_sleep, Connect connect = {},
                                bool restart = false);

// The server has stopped: "main", if there is one, says so, with how it ended and its output.
void show_server_stopped(const AppHandle& app);

}  // namespace tessel
