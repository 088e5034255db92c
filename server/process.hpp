#pragma once
// The server process: its launch, its record, and its end when the app exits.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/output_tail.hpp"
#include "server/provision.hpp"
#include "server/status_pages.hpp"
#include "shell/base/fd.hpp"
#include "shell/base/result.hpp"
#include "shell/core/shell.hpp"

namespace tessel {

inline constexpr int SERVER_PORT = 3017;

// The environment `base` with each of `set` replacing any entry of the same name;
// the replacements come last, in the order given.
std::vector<std::string> environment_with(const std::vector<std::string>& base,
                                          const std::vector<std::pair<std::string, std::string>>& set);

struct ChildProcess {
  pid_t pid = 0;
  bool reaped = false;  // once the exit status is collected, the pid may belong to someone else
  Fd output;            // our end of its stdout and stderr, until a watcher takes it

  // SIGKILL to this process only, unless already reaped; errors are ignored.
  void kill() const noexcept;
};

// The variables the server needs, in the order they are set.
std::vector<std::pair<std::string, std::string>> server_variables(const ServerPaths& paths);

// The server's full command line, argv[0] first: node beside the executable, then the
// script with the runtime folder made absolute against our working folder.
std::vector<std::string> server_argv(const ServerPaths& paths);

// node with the server script, in the runtime folder, its output on one pipe; the server is
// killed when the calling thread ends.
Result<ChildProcess> launch_server(const ServerPaths& paths);

// data_root() / "server.pid": "<pid> <start_time>\n" of the server the app last started.
std::filesystem::path server_record_path();

// Records the process as the running server, mode 0600. Failures are ignored.
void write_server_record(pid_t pid);
// Removes the record when it names `pid`. Failures are ignored.
void remove_server_record_of(pid_t pid);

// Removes the record. When it names a process that is still the server these paths would
// launch, run by our user, first kills that process and waits up to SERVER_END_WAIT for it
// to end, so that its port is free; any other process is left alone. Failures are ignored.
void end_recorded_server(const ServerPaths& paths);
inline constexpr std::chrono::milliseconds SERVER_END_WAIT{2000};

// Provisioning, the end of a server left by an earlier run, the launch, then the record.
Result<ChildProcess> start_server(const ServerPaths& paths);
Result<ChildProcess> start_server(const AppHandle& app);

// The server's handle in managed state. Dropping it leaves the process running.
struct ServerProc {
  // std::mutex is never poisoned: a holder that throws releases it, so the handle is
  // always reachable at exit.
  std::mutex lock;
  std::optional<ChildProcess> child;
  // Each server started is a generation of its own, from 1: the pages one served keep their
  // rights only while that one runs.
  std::uint64_t generation = 1;
  std::shared_ptr<OutputTail> output = std::make_shared<OutputTail>();  // of this generation
  std::optional<ProcessEnd> ended;  // how this generation's server ended, once it has

  explicit ServerProc(std::optional<ChildProcess> c = std::nullopt) : child(std::move(c)) {}
};

// What the app knows of its server now, under the lock.
struct ServerState {
  std::uint64_t generation = 0;
  bool running = false;  // started and not yet ended, nor taken out at Exit
  std::optional<ProcessEnd> ended;
  std::shared_ptr<OutputTail> output;
};
ServerState server_state(const AppHandle& app);

// After its server ended: the next generation's server, with the same checks, record and
// environment as at start. Nothing when one runs. Loop thread, whose life the server's is tied to.
Status restart_server(const AppHandle& app);

// For the Exit run event: takes the handle out and kills the server, without waiting, then
// removes the record if it names that server.
void kill_server_on_exit(const AppHandle& app);

}  // namespace tessel
