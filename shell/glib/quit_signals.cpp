/*
 * Turns quit signals into a call on the GLib loop through self-pipes. The handler keeps the first
 * signal number and writes a byte to the wake pipe, whose read end a GLib fd source drains before
 * calling on_signal_. The same byte goes to the alarm pipe, watched by a thread of its own. If the
 * stand-down pipe stays silent for LAST_RESORT_AFTER after that, the thread ends the process. The
 * destructor restores the earlier handlers, then pokes stand-down and joins the thread.
 */
#include "shell/glib/quit_signals.hpp"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <glib-unix.h>

namespace tessel::glib {
namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach nothing but globals; only one set is ever installed.
std::atomic<int> wake_fd{-1}, alarm_fd{-1}, caught{0};

void poke(int fd) {
  char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  if (fd >= 0) (void)!::write(fd, &byte, 1);
}

void on_signal(int signal) {
  // write may change errno, and the interrupted code must find it as it was.
  int saved = errno;
  int none = 0;
  // Only the first signal is kept, for the exit status: a later one finds caught nonzero and
  // leaves it.
  caught.compare_exchange_strong(none, signal);
  poke(wake_fd.load());
  poke(alarm_fd.load());
  errno = saved;
}

// Until `fd` is readable or `timeout_ms` (-1: no limit) has passed; true when readable.
bool readable(int fd, int timeout_ms) {
  pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
  for (;;) {
    int ready = ::poll(&p, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_signal_cb) : on_signal_(std::move(on_signal_cb)) {
  auto wake = cloexec_pipe(PipeMode::Nonblocking);
  if (!wake) return;
  wake_ = std::move(*wake);
  wake_fd = wake_->write.get();
  source_ = g_unix_fd_add(wake_->read.get(), G_IO_IN, on_readable, this);
  auto alarm = cloexec_pipe(PipeMode::Nonblocking);
  auto stand_down = cloexec_pipe(PipeMode::Nonblocking);
  if (alarm && stand_down) {
    alarm_ = std::move(*alarm);
    stand_down_ = std::move(*stand_down);
    alarm_fd = alarm_->write.get();
    last_resort_ = std::thread(&QuitSignals::watch, this, alarm_->read.get(), stand_down_->read.get());
  }
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &action, &earlier_[i]);
}

QuitSignals::~QuitSignals() {
  if (!wake_) return;
  for (std::size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &earlier_[i], nullptr);
  g_source_remove(source_);
  wake_fd = -1;
  alarm_fd = -1;
  if (last_resort_.joinable()) {
    poke(stand_down_->write.get());
    last_resort_.join();
  }
}

void QuitSignals::watch(int alarm, int stand_down) {
  name_this_thread("quit-watch");
  pollfd fds[2] = {{.fd = alarm, .events = POLLIN, .revents = 0}, {.fd = stand_down, .events = POLLIN, .revents = 0}};
  // Waits until a signal arrives or the destructor stands down, retrying a poll cut short by a
  // signal.
  while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  if (fds[1].revents || !fds[0].revents) return;
  // The orderly exit gets 2000 ms to reach the destructor; an unanswered SIGTERM (15) then ends
  // the process with status 143.
  if (readable(stand_down, static_cast<int>(LAST_RESORT_AFTER.count()))) return;
  last_resort_exit(128 + caught.load());
}

gboolean QuitSignals::on_readable(gint fd, GIOCondition, gpointer data) {
  char buf[64];
  // The pipe is nonblocking, so this drains every byte and stops when it is empty. Several signals
  // in a row make one call, and the source does not fire again for bytes already seen.
  while (::read(fd, buf, sizeof buf) > 0) {
  }
  static_cast<QuitSignals*>(data)->on_signal_();
  return G_SOURCE_CONTINUE;
}

}  // namespace tessel::glib
