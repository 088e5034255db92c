#include "server/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tessel {
namespace {

struct FileActions {
  posix_spawn_file_actions_t raw;
  int rc = posix_spawn_file_actions_init(&raw);
  FileActions() = default;
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() {
    if (rc == 0) posix_spawn_file_actions_destroy(&raw);
  }
};

struct SpawnAttr {
  posix_spawnattr_t raw;
  int rc = posix_spawnattr_init(&raw);
  SpawnAttr() = default;
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() {
    if (rc == 0) posix_spawnattr_destroy(&raw);
  }
};

std::vector<char*> c_array(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

Result<pid_t> spawn(const SpawnRequest& request) {
  // A relative program would otherwise be looked up from the child's new working folder.
  std::filesystem::path program = request.program;
  if (request.cwd && program.is_relative()) {
    std::error_code ec;
    program = std::filesystem::absolute(program, ec);
    if (ec) return fail(os_error(ec.value()));
  }

  FileActions actions;
  if (actions.rc != 0) return fail(os_error(actions.rc));
  int rc = 0;
  if (request.cwd) rc = posix_spawn_file_actions_addchdir_np(&actions.raw, request.cwd->c_str());
  if (rc == 0 && request.discard_output)
    rc = posix_spawn_file_actions_addopen(&actions.raw, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0 && request.discard_output)
    rc = posix_spawn_file_actions_addopen(&actions.raw, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // NB: descriptors opened without O_CLOEXEC (ours, or a library's on another thread) must
  // not leak into a long-lived child, where they would keep sockets and files alive.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions.raw, STDERR_FILENO + 1);
  if (rc != 0) return fail(os_error(rc));

  // The child starts with no blocked signals and a default SIGPIPE, whatever the GUI
  // libraries did to this thread.
  SpawnAttr attr;
  if (attr.rc != 0) return fail(os_error(attr.rc));
  sigset_t none, pipe_default;
  sigemptyset(&none);
  sigemptyset(&pipe_default);
  sigaddset(&pipe_default, SIGPIPE);
  rc = posix_spawnattr_setsigmask(&attr.raw, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr.raw, &pipe_default);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr.raw, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc != 0) return fail(os_error(rc));

  std::vector<std::string> argv_strings{request.program.string()};
  argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
  auto argv = c_array(argv_strings);
  std::vector<std::string> env_strings = request.env.value_or(std::vector<std::string>{});
  auto envp = c_array(env_strings);

  // glibc reports a failed exec (missing program, no permission) as the return value.
  pid_t pid = 0;
  rc = posix_spawn(&pid, program.c_str(), &actions.raw, &attr.raw, argv.data(),
                   request.env ? envp.data() : environ);
  if (rc != 0) return fail(os_error(rc));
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
