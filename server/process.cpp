#include "server/process.hpp"

#include "shell/base/text.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "product/paths.hpp"
#include "shell/base/fd.hpp"
#include "shell/os/environment.hpp"
#include "shell/os/files.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& base,
                                          const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> out;
  for (std::string_view entry : base) {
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

namespace {

// With HOME empty or unset the runtime folder is relative; node would resolve a relative
// script path from inside that folder, so both are made absolute against our own.
ServerPaths with_absolute_runtime(const ServerPaths& paths) {
  ServerPaths resolved = paths;
  std::error_code ec;
  if (auto abs = fs::absolute(paths.runtime_dir, ec); !ec) resolved.runtime_dir = abs;
  return resolved;
}

struct ServerRecord {
  pid_t pid = 0;
  std::uint64_t start_time = 0;
};

// Exactly "<pid> <start_time>\n"; anything else is no record.
std::optional<ServerRecord> read_server_record(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  char buffer[64];
  ssize_t got;
  do {
    got = ::read(fd.get(), buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0 || got == sizeof buffer) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(got));
  if (!text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  ServerRecord record;
  // A '-' can only give a pid, which must be positive.
  if (!parse_number(text.substr(0, space), record.pid) || record.pid <= 0) return std::nullopt;
  if (!parse_number(text.substr(space + 1), record.start_time)) return std::nullopt;
  return record;
}

// Each check stands on its own: a pid is reused, a start time may match by chance, and our
// node may run another script, or the same one for another user.
bool is_our_server(const ProcessFacts& facts, const ServerRecord& record, const ServerPaths& paths) {
  if (facts.uid != ::getuid() || facts.start_time != record.start_time) return false;
  std::error_code ec;
  auto node = fs::canonical(paths.exe_dir / "node", ec);
  if (ec || facts.exe.empty() || facts.exe != node) return false;
  if (facts.argv != server_argv(paths)) return false;
  // The server of another copy of the app that is still running was not left behind: its
  // parent is that copy, an executable like ours. A left one has lost its parent.
  if (facts.ppid == ::getpid()) return true;
  auto parent = process_facts(facts.ppid);
  auto self = process_facts(::getpid());
  return !parent || !self || parent->exe != self->exe;
}

void end_if_ours(const ServerRecord& record, const ServerPaths& paths) {
  // NB: the handle is taken before the checks: it stays bound to the process that had the pid
  // then, so the signal cannot reach another process that got the pid after the checks.
  auto process = ProcessHandle::open(record.pid);
  if (!process) return;
  auto facts = process_facts(record.pid);
  if (!facts || !is_our_server(*facts, record, paths)) return;
  if (process->kill()) process->wait_ended(SERVER_END_WAIT);
}

}  // namespace

std::vector<std::string> server_argv(const ServerPaths& paths) {
  return {(paths.exe_dir / "node").string(), with_absolute_runtime(paths).script().string()};
}

Result<ChildProcess> launch_server(const ServerPaths& paths) {
  auto argv = server_argv(paths);
  auto output = cloexec_pipe(PipeMode::Blocking);
  if (!output) return fail("failed to start server: " + output.error());
  auto pid = spawn({
      .program = argv.front(),
      .args = {argv.begin() + 1, argv.end()},
      .cwd = with_absolute_runtime(paths).runtime_dir,
      .env = environment_with(start_environment(), server_variables(paths)),
      .output_to = output->write.get(),
      .die_with_parent = true,
  });
  if (!pid) return fail("failed to start server: " + pid.error());
  // Our child, not yet reaped: the pid is still its own.
  if (auto handle = ProcessHandle::open(*pid)) kill_at_last_resort(std::move(*handle));
  return ChildProcess{.pid = *pid, .output = std::move(output->read)};
}

fs::path server_record_path() { return data_root() / "server.pid"; }

void write_server_record(pid_t pid) {
  auto facts = process_facts(pid);
  if (!facts) return;
  auto text = std::to_string(pid) + " " + std::to_string(facts->start_time) + "\n";
  Fd fd(::open(server_record_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return;
  // The umask narrows the mode given at creation, and a file left from before keeps its own.
  ::fchmod(fd.get(), 0600);
  while (::write(fd.get(), text.data(), text.size()) < 0 && errno == EINTR) {
  }
}

void end_recorded_server(const ServerPaths& paths) {
  auto file = server_record_path();
  if (auto record = read_server_record(file)) end_if_ours(*record, paths);
  std::error_code ec;
  fs::remove(file, ec);
}

Result<ChildProcess> start_server(const ServerPaths& paths) {
  if (auto st = provision(paths); !st) return fail(st.error());
  // NB: the parent-death signal misses a server started by an app from before it, and one
  // whose node has file capabilities (their exec drops the request); that server would hold
  // the port.
  end_recorded_server(paths);
  auto child = launch_server(paths);
  if (child) write_server_record(child->pid);
  return child;
}

Result<ChildProcess> start_server(const AppHandle& app) {
  auto paths = server_paths(app);
  if (!paths) return fail(paths.error());
  return start_server(*paths);
}

ServerState server_state(const AppHandle& app) {
  auto proc = app.state<ServerProc>();
  if (!proc) return {};
  std::lock_guard guard(proc->lock);
  return {.generation = proc->generation,
          .running = proc->child && !proc->child->reaped && !proc->ended,
          .ended = proc->ended,
          .output = proc->output};
}

Status restart_server(const AppHandle& app) {
  auto proc = app.state<ServerProc>();
  if (!proc) return fail("the server was never started");
  {
    std::lock_guard guard(proc->lock);
    if (!proc->ended) return {};
  }
  auto child = start_server(app);
  if (!child) return fail(child.error());
  std::lock_guard guard(proc->lock);
  proc->child = std::move(*child);
  ++proc->generation;
  proc->output = std::make_shared<OutputTail>();
  proc->ended.reset();
  return {};
}

void kill_server_on_exit(const AppHandle& app) {
  auto proc = app.state<ServerProc>();
  if (!proc) return;
  std::lock_guard guard(proc->lock);
  // Taken out, so a second Exit finds nothing and never signals a recycled pid.
  auto child = std::exchange(proc->child, std::nullopt);
  if (!child) return;
  child->kill();
  remove_server_record_of(child->pid);
}

void remove_server_record_of(pid_t pid) {
  // Another run's record is that run's to remove.
  auto file = server_record_path();
  if (auto record = read_server_record(file); record && record->pid == pid) {
    std::error_code ec;
    fs::remove(file, ec);
  }
}

}  // namespace tessel
