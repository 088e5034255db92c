#include "server/watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "product/identity.hpp"
#include "server/process.hpp"
#include "shell/base/text.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

ProcessEnd end_of(int status) {
  if (WIFEXITED(status)) return {.status = WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {.signal = WTERMSIG(status)};
  return {};
}

// Whatever the pipe holds now, without waiting; false once it is closed (or broken).
bool drain(int fd, OutputTail& tail) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      tail.append(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

// Reaps the server of `generation` if it is still the one in ServerProc; how it ended, or
// none when it was taken out at Exit (then it is only reaped).
std::optional<ProcessEnd> reap(ServerProc& proc, std::uint64_t generation, pid_t pid) {
  std::lock_guard guard(proc.lock);
  int status = 0;
  // NB: reaped under the lock, so that Exit's kill, which checks `reaped` under it too, can
  // never reach a process that got the pid since.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!proc.child || proc.child->pid != pid || proc.generation != generation) return std::nullopt;
  proc.child->reaped = true;
  proc.ended = end_of(status);
  remove_server_record_of(pid);
  return proc.ended;
}

void watch(AppHandle app, std::uint64_t generation, pid_t pid, ProcessHandle process, Fd output,
           std::shared_ptr<OutputTail> tail, ServerEnded on_end) {
  name_this_thread("server-watch");
  auto proc = app.state<ServerProc>();
  pollfd fds[2] = {{.fd = process.ended_fd(), .events = POLLIN, .revents = 0},
                   {.fd = output.get(), .events = POLLIN, .revents = 0}};
  for (;;) {
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents && !drain(fds[1].fd, *tail)) fds[1].fd = -1;
    if (fds[0].revents) break;
  }
  if (fds[1].fd >= 0) drain(fds[1].fd, *tail);
  auto end = reap(*proc, generation, pid);
  if (!end) return;
  // What the server printed is its own to choose, and stderr is often a terminal: its escape
  // sequences are shown, not carried out.
  std::fprintf(stderr, "%s: the server stopped with %s. Its last output:\n%s\n", std::string(PRODUCT_NAME).c_str(),
               describe_end(*end).c_str(), visible_controls(tail->last_lines(PAGE_OUTPUT_LINES)).c_str());
  if (on_end) on_end(app, *end);
}

}  // namespace

Status watch_server(const AppHandle& app, ServerEnded on_end) {
  auto proc = app.state<ServerProc>();
  if (!proc) return fail("no server to watch");
  std::lock_guard guard(proc->lock);
  if (!proc->child) return fail("no server to watch");
  auto process = ProcessHandle::open(proc->child->pid);
  if (!process) return fail("the server has gone before it could be watched");
  Fd output = std::move(proc->child->output);
  // What is there is read, never waited for: the server's grandchildren may hold the pipe open.
  if (output.get() >= 0) ::fcntl(output.get(), F_SETFL, ::fcntl(output.get(), F_GETFL) | O_NONBLOCK);
  try {
    std::thread(watch, app, proc->generation, proc->child->pid, std::move(*process), std::move(output), proc->output,
                std::move(on_end))
        .detach();
  } catch (const std::system_error& e) {
    return fail("failed to spawn thread: " + os_error(e.code().value()));
  }
  return {};
}

}  // namespace tessel
