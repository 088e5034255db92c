#include "shell/gtk/quit_signals.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <glib-unix.h>

namespace tessel::gtk {
namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach nothing but globals; only one set is ever installed.
std::atomic<int> wake_fd{-1};

void on_signal(int) {
  int saved = errno;
  char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  (void)!::write(wake_fd.load(), &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_signal_cb) : on_signal_(std::move(on_signal_cb)) {
  auto wake = cloexec_pipe(PipeMode::Nonblocking);
  if (!wake) return;
  wake_ = std::move(*wake);
  wake_fd = wake_->write.get();
  source_ = g_unix_fd_add(wake_->read.get(), G_IO_IN, on_readable, this);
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
}

gboolean QuitSignals::on_readable(gint fd, GIOCondition, gpointer data) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
  static_cast<QuitSignals*>(data)->on_signal_();
  return G_SOURCE_CONTINUE;
}

}  // namespace tessel::gtk
