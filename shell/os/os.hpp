#pragma once
// What the operating system tells about processes and sockets, the few calls that differ
// between systems, and where an app keeps its files there. One implementation per OS:
// os_linux.cpp (/proc, pidfd, prctl, pipe2); a macOS one would ask libproc (proc_pidinfo,
// proc_pidfdinfo), _NSGetExecutablePath and kqueue. spawn.cpp, the same on every system, starts
// programs on top of them.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/fd.hpp"
#include "shell/base/result.hpp"

namespace tessel {

// One process as the OS describes it now.
struct ProcessFacts {
  pid_t pid = 0;
  pid_t ppid = 0;
  uid_t uid = 0;                  // the real user id
  std::uint64_t start_time = 0;   // since boot, in the OS's own unit; tells a pid's reuse apart
  std::string name;               // the short command name; may be cut short by the OS
  std::filesystem::path exe;      // the running executable, links resolved; empty when unreadable
  std::vector<std::string> argv;  // empty when unreadable
};

// The error is the OS error's text; a pid that names no live process is ESRCH's.
Result<ProcessFacts> process_facts(pid_t pid);

// Who listens for TCP connections to 127.0.0.1:<port>.
struct PortOwner {
  enum class Kind {
    Nobody,  // no socket listens there
    Tree,    // every listening socket is held by the given process or a descendant of it
    Other,   // at least one is not
  } kind = Kind::Nobody;
  // For Other: the processes that hold such a socket and are not of the tree, as far as this
  // user may see them, and the users the sockets belong to.
  std::vector<ProcessFacts> holders;
  std::vector<uid_t> users;
};

// Where the listening sockets are read from: the kernel's socket diagnostics, which list just
// those asked for, or /proc/net/tcp and tcp6, which list every connection of the machine (a few
// milliseconds to read) and cannot tell an IPV6_V6ONLY socket, so count it. Diagnostics falls
// back to the tables where the kernel cannot be asked.
enum class PortListing { Diagnostics, ProcTables };

// Every socket that can take a connection to 127.0.0.1:<port> counts: IPv4 on 127.0.0.1 or
// 0.0.0.0, IPv6 on :: (dual-stack), ::ffff:127.0.0.1 or ::ffff:0.0.0.0. A `root` of 0 or less
// has no tree.
PortOwner loopback_port_owner(std::uint16_t port, pid_t root, PortListing listing = PortListing::Diagnostics);

// Names an Other's holders for the user: "pid 4242 (python3), pid 4243 (node)"; failing those,
// the sockets' users ("a program of user 65534 (nobody)"); failing those, that they are hidden.
std::string describe_port_holders(const PortOwner& owner);

// The running executable's path, links resolved.
Result<std::filesystem::path> executable_path();

// The resource folder of the bundle the executable runs from. The bundle has one layout on
// every system: <bundle>/Contents/MacOS/<executable> beside <bundle>/Contents/Resources.
Result<std::filesystem::path> bundle_resource_dir();

// Where an app keeps its data: HOME/Library/Application Support/<product_name>, macOS's place
// and, on Linux too, the product's documented one; "." stands for a HOME that is unset or not
// valid UTF-8. HOME is read afresh on every call.
std::filesystem::path app_data_root(std::string_view product_name);
// The rule itself, for a HOME value or its absence.
std::filesystem::path app_data_root_for(std::optional<std::string_view> home, std::string_view product_name);

// Where the web engine keeps an app's web data (cookies, storage, caches) between runs, as the
// platform's web view does by default: HOME/Library/WebKit/<identifier>/WebsiteData, with the
// account's home folder when HOME is unset.
std::filesystem::path web_data_dir(std::string_view identifier);

// The user's well-known folders, as the desktop's conventions place them (Linux: the XDG base
// directories and user-dirs.dirs; macOS: ~/Library and the home's own folders).
// clang-format off
enum class UserFolder {
  Home, Cache, Config, Data, LocalData, Executable, Font, Runtime, Temp,
  Audio, Desktop, Document, Download, Picture, Public, Template, Video,
};
// clang-format on
// None where the system names no such folder (no XDG_RUNTIME_DIR, no XDG_MUSIC_DIR entry).
std::optional<std::filesystem::path> user_folder(UserFolder folder);
// One entry of a user-dirs.dirs text, e.g. `XDG_DOWNLOAD_DIR="$HOME/Downloads"`.
std::optional<std::filesystem::path> user_dirs_entry(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

// Renames `from` to `to` only if nothing is at `to`, in one step (Linux: renameat2 with
// RENAME_NOREPLACE; macOS: renamex_np with RENAME_EXCL). 0, or the errno: EEXIST when taken.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Names the calling thread for debuggers and ps; the OS may keep only the first 15 bytes.
void name_this_thread(const char* name);

// Gives the pages that the allocator keeps free back to the system (Linux: malloc_trim; macOS:
// malloc_zone_pressure_relief).
void release_free_memory();

// One process, held so that it stays the same process even once its pid is given to another
// (Linux: a pidfd; macOS: a kqueue on the pid, checked against its start time).
class ProcessHandle {
 public:
  // Nothing when no process has that pid.
  static std::optional<ProcessHandle> open(pid_t pid);
  bool kill();  // SIGKILL; false when it could not be sent
  // Until the process has ended (its sockets closed with it) or `limit` has passed.
  void wait_ended(std::chrono::milliseconds limit);
  // Turns readable once the process has ended, for poll() beside other descriptors.
  int ended_fd() const { return fd_.get(); }

 private:
  friend void kill_at_last_resort(ProcessHandle process);
  explicit ProcessHandle(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// The process that last_resort_exit kills (the server), in place of the one named before.
void kill_at_last_resort(ProcessHandle process);
// Kills that process and ends this one at once with `code`: for when the orderly way out does not
// come (a loop that does not turn). Any thread may call it.
[[noreturn]] void last_resort_exit(int code);

struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> args;                // after argv[0]
  std::optional<std::filesystem::path> cwd;     // none: the caller's
  std::optional<std::vector<std::string>> env;  // "NAME=value" entries; none: start_environment()
  bool discard_output = false;                  // stdout and stderr to /dev/null
  int output_to = -1;                           // else, when set: stdout and stderr to this descriptor
  // SIGKILL for the child when its parent ends. NB: Linux ties this to the *thread* that
  // forked, not the process: spawn from a thread that lives as long as the app.
  bool die_with_parent = false;
};

// Starts the program without waiting. The child gets stdin (and stdout and stderr unless
// discarded), no other descriptor of ours, no blocked signal and a default SIGPIPE. The
// error is the OS error's text, for a failed exec too (the child is reaped then).
Result<pid_t> spawn(const SpawnOptions& options);

// Waits for the child; true only for a normal exit with status 0.
bool exited_ok(pid_t pid);

// Descriptors made close-on-exec at once (Linux: pipe2, SOCK_CLOEXEC; macOS has neither and needs
// its own way), so that a program started on another thread meanwhile cannot inherit them.
struct Pipe {
  Fd read, write;
};
enum class PipeMode { Blocking, Nonblocking };
Result<Pipe> cloexec_pipe(PipeMode mode);
Result<Fd> cloexec_socket(int domain, int type);

// For a forked child before its exec; async-signal-safe.
// SIGKILL for the child when its parent ends (Linux's parent-death signal; ENOSYS elsewhere):
// 0 or the errno. NB: the kernel ties it to the *thread* that forked, not the process.
int child_die_with_parent();
// Marks every descriptor from `first` on close-on-exec; `limit` (taken before the fork) bounds
// the slow way that old kernels need.
void child_close_on_exec_from(int first, long limit);

}  // namespace tessel
