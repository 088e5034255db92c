// Starting programs: fork and exec, the same on every POSIX system; what differs between them
// (the close-on-exec pipe, the parent-death request, marking descriptors) comes from os_<system>.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/os/environment.hpp"
#include "shell/os/files.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::vector<char*> c_array(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Moves a descriptor above 2, close-on-exec, so that the child's stdout and stderr cannot
// land on it.
bool raise_above_stdio(Fd& fd) {
  if (fd.get() > STDERR_FILENO) return true;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

// Everything the child needs, made before the fork: after it, only async-signal-safe calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // null: the caller's
  bool discard_output;
  int output_to;  // -1: the caller's
  bool die_with_parent;
  int umask;  // -1: the caller's
  pid_t parent;
  int report_fd;
  long fd_limit;
};

[[noreturn]] void report_and_exit(int report_fd, int err) {
  while (::write(report_fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The child starts with no blocked signals and a default SIGPIPE, whatever the GUI libraries
// did to this thread. A handler of ours is reset before the signals are let through, since it
// would otherwise run in the child before the exec.
void child_reset_signals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action;
    if (::sigaction(sig, nullptr, &action) != 0) continue;
    bool handled = (action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL);
    if (sig != SIGPIPE && !handled) continue;
    action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(sig, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  if (plan.die_with_parent) {
    if (int err = child_die_with_parent()) report_and_exit(plan.report_fd, err);
    // NB: a parent that died before the request took hold has sent nothing and never will.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  if (plan.cwd && ::chdir(plan.cwd) != 0) report_and_exit(plan.report_fd, errno);
  if (plan.umask >= 0) ::umask(static_cast<mode_t>(plan.umask));
  int output = plan.output_to;
  if (plan.discard_output) output = ::open("/dev/null", O_WRONLY);
  if (plan.discard_output || output >= 0) {
    if (output < 0) report_and_exit(plan.report_fd, errno);
    if (::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) report_and_exit(plan.report_fd, errno);
    if (output > STDERR_FILENO) ::close(output);
  }
  // NB: descriptors opened without close-on-exec (ours, or a library's on another thread) must
  // not leak into a long-lived child, where they would keep sockets and files alive. Marked
  // rather than closed, so the report pipe works until the exec itself.
  child_close_on_exec_from(STDERR_FILENO + 1, plan.fd_limit);
  child_reset_signals();
  ::execve(plan.program, plan.argv, plan.envp);
  report_and_exit(plan.report_fd, errno);
}

Result<pid_t> fork_child(const ChildPlan& plan) {
  // Blocked across the fork, so that no handler of ours runs in the child before it has set
  // its signals up; the child unblocks them itself just before the exec.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return fail(os_error(fork_error));
  return pid;
}

// The child's errno from the report pipe, or end-of-file once its exec has closed the pipe. A
// child that could not start is reaped here.
Result<pid_t> await_exec(pid_t pid, const Fd& report) {
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got != sizeof child_error) return pid;
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return fail(os_error(child_error));
}

}  // namespace

Result<pid_t> spawn(const SpawnOptions& options) {
  // A relative program would otherwise be looked up from the child's new working folder.
  fs::path program = options.program;
  if (options.cwd && program.is_relative()) {
    std::error_code ec;
    program = fs::absolute(program, ec);
    if (ec) return fail(os_error(ec.value()));
  }

  std::vector<std::string> argv_strings{options.program.string()};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  auto argv = c_array(argv_strings);
  // The programs the app starts are the user's: they get the environment the app was started
  // with, not what the app set for its web engine since.
  std::vector<std::string> env_strings = options.env ? *options.env : start_environment();
  auto envp = c_array(env_strings);

  // NB: the child writes its errno here when anything up to the exec fails; a successful exec
  // closes the pipe, and the parent reads end-of-file. That tells "started" from "could not
  // start" without waiting for the child to end.
  auto report = cloexec_pipe(PipeMode::Blocking);
  if (!report) return fail(report.error());
  if (!raise_above_stdio(report->read) || !raise_above_stdio(report->write)) return fail(os_error(errno));

  auto pid = fork_child({
      .program = program.c_str(),
      .argv = argv.data(),
      .envp = envp.data(),
      .cwd = options.cwd ? options.cwd->c_str() : nullptr,
      .discard_output = options.discard_output,
      .output_to = options.output_to,
      .die_with_parent = options.die_with_parent,
      // The app keeps what it creates to the user alone; the programs it runs make their own
      // files as the user would.
      .umask = umask_before_private() ? static_cast<int>(*umask_before_private()) : -1,
      .parent = ::getpid(),
      .report_fd = report->write.get(),
      .fd_limit = std::max(::sysconf(_SC_OPEN_MAX), 1024L),
  });
  if (!pid) return pid;
  report->write.reset();
  return await_exec(*pid, report->read);
}

bool exited_ok(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tessel
