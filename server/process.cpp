#include "server/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Closes the descriptor it owns.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::vector<char*> c_array(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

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
  bool die_with_parent;
  pid_t parent;
  int report_fd;
  long fd_limit;
};

[[noreturn]] void report_and_exit(int report_fd, int err) {
  while (::write(report_fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  if (plan.die_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(plan.report_fd, errno);
    // NB: a parent that died before the request took hold has sent nothing and never will.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  if (plan.cwd && ::chdir(plan.cwd) != 0) report_and_exit(plan.report_fd, errno);
  if (plan.discard_output) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null < 0) report_and_exit(plan.report_fd, errno);
    if (::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) report_and_exit(plan.report_fd, errno);
    if (null > STDERR_FILENO) ::close(null);
  }
  // NB: descriptors opened without O_CLOEXEC (ours, or a library's on another thread) must
  // not leak into a long-lived child, where they would keep sockets and files alive. Marked
  // rather than closed, so the report pipe works until the exec itself.
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (long fd = STDERR_FILENO + 1; fd < plan.fd_limit; ++fd)
      if (fd != plan.report_fd) ::close(static_cast<int>(fd));
  }
  // The child starts with no blocked signals and a default SIGPIPE, whatever the GUI
  // libraries did to this thread. A handler of ours is reset before the signals are let
  // through, since it would otherwise run in the child before the exec.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action;
    if (::sigaction(sig, nullptr, &action) != 0) continue;
    bool handled = (action.sa_flags & SA_SIGINFO) ||
                   (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL);
    if (sig != SIGPIPE && !handled) continue;
    action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(sig, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  report_and_exit(plan.report_fd, errno);
}

}  // namespace

Result<pid_t> spawn(const SpawnRequest& request) {
  // A relative program would otherwise be looked up from the child's new working folder.
  fs::path program = request.program;
  if (request.cwd && program.is_relative()) {
    std::error_code ec;
    program = fs::absolute(program, ec);
    if (ec) return fail(os_error(ec.value()));
  }

  std::vector<std::string> argv_strings{request.program.string()};
  argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
  auto argv = c_array(argv_strings);
  std::vector<std::string> env_strings = request.env.value_or(std::vector<std::string>{});
  auto envp = c_array(env_strings);

  // NB: the child writes its errno here when anything up to the exec fails; a successful exec
  // closes the pipe, and the parent reads end-of-file. That tells "started" from "could not
  // start" without waiting for the child to end.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error(errno));
  Fd report_read(ends[0]), report_write(ends[1]);
  if (!raise_above_stdio(report_read) || !raise_above_stdio(report_write)) return fail(os_error(errno));

  const ChildPlan plan{
      .program = program.c_str(),
      .argv = argv.data(),
      .envp = request.env ? envp.data() : environ,
      .cwd = request.cwd ? request.cwd->c_str() : nullptr,
      .discard_output = request.discard_output,
      .die_with_parent = request.die_with_parent,
      .parent = ::getpid(),
      .report_fd = report_write.get(),
      .fd_limit = std::max(::sysconf(_SC_OPEN_MAX), 1024L),
  };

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

  report_write.reset();
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof child_error) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(os_error(child_error));
  }
  return pid;
}

bool exited_ok(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> environment_with(char* const* base,
                                          const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> out;
  for (auto p = base; p && *p; ++p) {
    std::string_view entry(*p);
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || name_of(entry) == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [name, value] : set) out.push_back(name + "=" + value);
  return out;
}

void ChildProcess::kill() const noexcept {
  // pid 0 or -1 would signal a whole process group or every process we may signal.
  if (!reaped && pid > 0) ::kill(pid, SIGKILL);
}

std::vector<std::pair<std::string, std::string>> server_variables(const ServerPaths& paths) {
  return {
      {"NODE_ENV", "production"},
      {"PORT", std::to_string(SERVER_PORT)},
      {"HOSTNAME", "127.0.0.1"},
      {"LM_YTDLP_PATH", (paths.exe_dir / "yt-dlp").string()},
      {"LM_FFMPEG_PATH", (paths.exe_dir / "ffmpeg").string()},
      {"LM_GALLERYDL_PATH", (paths.exe_dir / "gallery-dl").string()},
  };
}

Result<ChildProcess> launch_server(const ServerPaths& paths) {
  // With HOME empty or unset the runtime folder is relative; node would resolve a relative
  // script path from inside that folder, so both are made absolute against our own.
  ServerPaths resolved = paths;
  std::error_code ec;
  if (auto abs = std::filesystem::absolute(paths.runtime_dir, ec); !ec) resolved.runtime_dir = abs;

  auto pid = spawn({
      .program = resolved.exe_dir / "node",
      .args = {resolved.script().string()},
      .cwd = resolved.runtime_dir,
      .env = environment_with(environ, server_variables(resolved)),
      .discard_output = true,
      .die_with_parent = true,
  });
  if (!pid) return fail("failed to start server: " + pid.error());
  return ChildProcess{.pid = *pid};
}

Result<ChildProcess> start_server(const AppHandle& app) {
  auto paths = server_paths(app);
  if (!paths) return fail(paths.error());
  if (auto st = provision(*paths); !st) return fail(st.error());
  return launch_server(*paths);
}

void kill_server_on_exit(const AppHandle& app) {
  auto proc = app.state<ServerProc>();
  if (!proc) return;
  std::lock_guard guard(proc->lock);
  // Taken out, so a second Exit finds nothing and never signals a recycled pid.
  auto child = std::exchange(proc->child, std::nullopt);
  if (child) child->kill();
}

}  // namespace tessel
