#pragma once
// The signals by which a terminal or the session asks a program to end (SIGINT, SIGTERM, SIGHUP
// for a closed terminal, SIGQUIT), turned into a call on the loop thread, so that the
// application ends in order and its Exit still runs. GLib's own signal sources know no SIGQUIT.
// A loop that does not turn cannot take that call: a thread of its own then ends the process
// (last_resort_exit) once the orderly way out has had LAST_RESORT_AFTER.
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

#include <glib.h>

#include "shell/os/os.hpp"

namespace tessel::glib {

inline constexpr std::chrono::milliseconds LAST_RESORT_AFTER{2000};

class QuitSignals {
 public:
  // Installs the handlers; `on_signal` runs on the default main context's loop.
  explicit QuitSignals(std::function<void()> on_signal);
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  // Puts the earlier handlers back: a signal after the loop has ended acts as it would have.
  // The loop has ended by then, so the last resort stands down.
  ~QuitSignals();

 private:
  static gboolean on_readable(gint fd, GIOCondition, gpointer self);
  void watch(int alarm, int stand_down);
  std::function<void()> on_signal_;
  std::optional<Pipe> wake_;  // none when no pipe could be had: the signals stay as they were
  std::optional<Pipe> alarm_, stand_down_;
  std::thread last_resort_;
  guint source_ = 0;
  struct sigaction earlier_[4];
};

}  // namespace tessel::glib
