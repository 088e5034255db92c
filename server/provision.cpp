#include "server/provision.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product/paths.hpp"
#include "server/process.hpp"
#include "shell/base/fd.hpp"
#include "shell/os/files.hpp"
#include "shell/os/os.hpp"

namespace tessel {

namespace fs = std::filesystem;

Result<ServerPaths> server_paths_from(const fs::path& exe, const Result<fs::path>& resources) {
  auto exe_dir = exe.parent_path();
  if (exe_dir.empty() || !exe.has_relative_path()) return fail("no exe dir");
  if (!resources) return fail(resources.error());
  return ServerPaths{
      .exe_dir = exe_dir,
      .resource_dir = *resources,
      .runtime_dir = data_root() / "runtime" / RUNTIME_VERSION,
  };
}

Result<ServerPaths> server_paths(const AppHandle& app) {
  auto exe = executable_path();
  if (!exe) return fail(exe.error());
  return server_paths_from(*exe, app.resource_dir());
}

namespace {

constexpr std::string_view SCRIPT = "server.js";

// Unpacking goes to ".unpack.<pid>.<start time>.XXXXXX" in the runtimes folder: the pid and
// its start time tell a folder that a running copy of the app is still filling from one that a
// killed start left behind, even once the pid has been given to another process.
constexpr std::string_view UNPACK_PREFIX = ".unpack.";

Status trusted(const fs::path& path) {
  if (auto why = untrusted_because(path, TrustCheck::OwnerAndWriters))
    return fail("refusing to run the server: \"" + path.string() + "\" " + *why);
  return {};
}

Status not_in_place(const fs::path& path, int err) {
  return fail("cannot put the server's files in place: \"" + path.string() + "\": " + os_error(err));
}

bool exists_here(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes `name` in the folder `dir_fd` with all it holds. A symbolic link is removed itself,
// never followed, so nothing outside the tree is touched. Best effort.
void remove_tree_at(int dir_fd, const char* name) {
  if (::unlinkat(dir_fd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  Fd dir(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  // An archive may hold read-only folders; they are ours, and going anyway.
  struct stat st;
  if (::fstat(dir.get(), &st) == 0 && st.st_uid == ::getuid()) ::fchmod(dir.get(), PRIVATE_DIR);
  for (const auto& child : folder_entries(dir.get())) remove_tree_at(dir.get(), child.c_str());
  ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

void remove_tree(const fs::path& path) {
  Fd parent(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() >= 0) remove_tree_at(parent.get(), path.filename().c_str());
}

struct Unpacker {
  pid_t pid = 0;
  std::uint64_t start_time = 0;  // 0: not known when the folder was made
};

std::string unpack_prefix_of(const Unpacker& u) {
  return std::string(UNPACK_PREFIX) + std::to_string(u.pid) + "." + std::to_string(u.start_time) + ".";
}

template <typename Number>
bool take_number(std::string_view& text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc{} || end == text.data() + text.size() || *end != '.') return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

std::optional<Unpacker> unpacker_of(std::string_view name) {
  if (!name.starts_with(UNPACK_PREFIX)) return std::nullopt;
  name.remove_prefix(UNPACK_PREFIX.size());
  Unpacker u;
  if (!take_number(name, u.pid) || u.pid <= 0 || !take_number(name, u.start_time)) return std::nullopt;
  return u;
}

bool still_unpacking(const Unpacker& u) {
  // Ours is in progress by definition: one provisioning at a time per process.
  if (u.pid == ::getpid()) return true;
  auto facts = process_facts(u.pid);
  if (!facts) return false;
  return u.start_time == 0 || facts->start_time == u.start_time;
}

// Leftovers of starts killed while unpacking, of any version; another copy of the app that
// is unpacking right now keeps its folder.
void remove_left_unpacks(const fs::path& runtimes) {
  Fd dir(::open(runtimes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  for (const auto& name : folder_entries(dir.get())) {
    auto unpacker = unpacker_of(name);
    if (unpacker && !still_unpacking(*unpacker)) remove_tree_at(dir.get(), name.c_str());
  }
}

// Moves every entry of `from` into `into`, replacing one of the same name as tar would, and
// merging folders that both hold. `last` (if any) is left where it is.
Status move_entries(int from, int into, const fs::path& into_path, std::string_view last = {}) {
  for (const auto& name : folder_entries(from)) {
    if (name == last) continue;
    if (::renameat(from, name.c_str(), into, name.c_str()) == 0) continue;
    if (errno != ENOTEMPTY && errno != EEXIST) return not_in_place(into_path / name, errno);
    // Both are folders, and the one in place holds something.
    Fd sub_from(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub_from.get() < 0) return not_in_place(into_path / name, errno);
    Fd sub_into(::openat(into, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub_into.get() < 0) return not_in_place(into_path / name, errno);
    if (auto st = move_entries(sub_from.get(), sub_into.get(), into_path / name); !st) return st;
  }
  return {};
}

// A runtime folder that is there without its script (another version's interrupted unpack,
// or a user who removed the script to have the archive unpacked again) gets the archive's
// files as tar would put them there, keeping what else it holds. The script comes last, so
// the folder never has it before everything else is in place.
Status fill_existing(const fs::path& unpacked, const ServerPaths& paths) {
  if (auto st = trusted(paths.runtime_dir); !st) return st;
  Fd from(::open(unpacked.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (from.get() < 0) return not_in_place(unpacked, errno);
  Fd into(::open(paths.runtime_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (into.get() < 0) return not_in_place(paths.runtime_dir, errno);
  if (auto st = move_entries(from.get(), into.get(), paths.runtime_dir, SCRIPT); !st) return st;
  const std::string script(SCRIPT);
  if (::renameat(from.get(), script.c_str(), into.get(), script.c_str()) != 0 && errno != ENOENT)
    return not_in_place(paths.script(), errno);
  return {};
}

Status unpack(const ServerPaths& paths, const fs::path& tar) {
  Unpacker self{.pid = ::getpid()};
  if (auto facts = process_facts(self.pid)) self.start_time = facts->start_time;
  // mkdtemp makes it 0700 whatever the umask.
  std::string temp = (paths.runtimes_dir() / (unpack_prefix_of(self) + "XXXXXX")).string();
  if (!::mkdtemp(temp.data())) return fail(os_error(errno));
  const fs::path unpacked = temp;

  auto finish = [&](Status st) {
    remove_tree(unpacked);
    return st;
  };

  // An app killed mid-unpack must not leave tar writing on.
  auto pid = spawn(
      {.program = tar, .args = {"-xzf", paths.archive().string(), "-C", unpacked.string()}, .die_with_parent = true});
  if (!pid) return finish(fail("extract failed: " + pid.error()));
  if (!exited_ok(*pid)) return finish(fail("server bundle extraction failed"));
  // The archive's own "./" entry gives the folder its mode (0755 from a plain `tar -C dir .`).
  if (::chmod(unpacked.c_str(), PRIVATE_DIR) != 0) return finish(fail(os_error(errno)));

  if (::rename(unpacked.c_str(), paths.runtime_dir.c_str()) == 0) return {};
  if (errno != ENOTEMPTY && errno != EEXIST) return finish(not_in_place(paths.runtime_dir, errno));
  // Another copy of the app may have put its own in place meanwhile; it is as whole as ours.
  struct stat st;
  if (::stat(paths.script().c_str(), &st) == 0) return finish({});
  return finish(fill_existing(unpacked, paths));
}

}  // namespace

Status provision(const ServerPaths& paths, const fs::path& tar) {
  // stat follows links: a dangling link is missing, while a folder or any other entry counts
  // as present. Whether it may be run is checked below.
  struct stat st;
  const bool present = ::stat(paths.script().c_str(), &st) == 0;

  // Nothing is written into a folder that someone else could change, nor removed from it.
  if (!present) {
    if (auto s = create_private_dirs(paths.data_root()); !s) return s;
  }
  if (auto s = trusted(paths.data_root()); !s) return s;
  if (!present) {
    if (auto s = create_private_dirs(paths.runtimes_dir()); !s) return s;
  }
  if (auto s = trusted(paths.runtimes_dir()); !s) return s;
  // What is there already is judged before anything is removed or unpacked: a link is never
  // replaced or followed.
  if (present || exists_here(paths.runtime_dir)) {
    if (auto s = trusted(paths.runtime_dir); !s) return s;
  }
  if (present) {
    if (auto s = trusted(paths.script()); !s) return s;
    remove_left_unpacks(paths.runtimes_dir());
    return {};
  }

  remove_left_unpacks(paths.runtimes_dir());
  if (auto s = unpack(paths, tar); !s) return s;
  if (auto s = trusted(paths.runtime_dir); !s) return s;
  return trusted(paths.script());
}

}  // namespace tessel
