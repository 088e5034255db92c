/*
 * Makes, probes, reads and narrows folders and files meant to be the user's alone, with direct
 * POSIX calls whose failures come back as Status or Result values built from os_error. create_dirs
 * walks a path one component at a time through ensure_dir. make_private_temp_dir records each
 * folder it makes in a process-wide list, and an exit handler, registered on first use of that
 * list, removes them. keep_new_files_private stores the umask it replaced in an atomic only once,
 * so umask_before_private can hand it back later. untrusted_because checks an entry's ownership
 * and write bits, and narrow_to_user tightens a whole tree.
 */
#include "shell/os/files.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/base/fd.hpp"
#include "shell/os/os.hpp"

namespace tessel {

namespace fs = std::filesystem;

namespace {

// -1 until keep_new_files_private() runs; read in a forked child, so a plain atomic.
std::atomic<int> saved_umask{-1};

// Makes one folder with exactly `mode`, or accepts an existing folder whatever its mode; a
// non-folder there gives ENOTDIR.
Status ensure_dir(const fs::path& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Status{} : fail(os_error(ENOTDIR));
  }
  // errno still holds stat's error here, since nothing ran between the two.
  if (errno != ENOENT) return fail(os_error(errno));
  if (::mkdir(dir.c_str(), mode) != 0) {
    int err = errno;
    // Someone else may have made it in between.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(os_error(err));
  }
  // The umask can only narrow the mode asked for, never widen it; this undoes e.g. 0777 & ~0700.
  if (::chmod(dir.c_str(), mode) != 0) return fail(os_error(errno));
  return {};
}

// The folders make_private_temp_dir made, for the exit to remove.
struct TempDirs {
  std::mutex lock;
  std::vector<fs::path> dirs;
};

// The list and its exit handler are made once, in the initialization of the function-local static,
// so the handler is registered exactly once.
TempDirs& temp_dirs() {
  static TempDirs* kept = [] {
    // Never destroyed: the exit handler may run after the statics' destructors.
    auto* dirs = new TempDirs;
    std::atexit([] {
      // The handler reaches the list through temp_dirs() again, and the lock keeps it apart from a
      // make_private_temp_dir running on another thread.
      std::lock_guard guard(temp_dirs().lock);
      std::error_code ec;
      // Errors go into ec and are ignored, so one folder that cannot be removed neither throws
      // during exit nor stops the rest.
      for (const auto& dir : temp_dirs().dirs) fs::remove_all(dir, ec);
    });
    return dirs;
  }();
  return *kept;
}

}  // namespace

Status try_file_in(const fs::path& dir) {
  std::string name = (dir / ".probe-XXXXXX").string();
  // mkostemp replaces XXXXXX with a unique name and creates the file; O_CLOEXEC keeps the
  // descriptor from a program spawned meanwhile.
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(os_error(errno));
  // A page's worth: a full disk may still take an empty file, and what the engine writes is small.
  static constexpr char PAGE[4096] = {};
  ssize_t n;
  do {
    n = ::write(fd.get(), PAGE, sizeof PAGE);
  } while (n < 0 && errno == EINTR);
  // A short write counts as a full disk: 1024 of 4096 bytes written gives ENOSPC, while a failed
  // write keeps its own errno.
  int err = n < 0 ? errno : n < static_cast<ssize_t>(sizeof PAGE) ? ENOSPC : 0;
  ::unlink(name.c_str());
  return err ? fail(os_error(err)) : Status{};
}

Result<fs::path> make_private_temp_dir(std::string_view prefix) {
  // Fetched before mkdtemp, so the exit handler exists before any folder needs removing.
  auto& kept = temp_dirs();
  // user_folder gives nothing when no home can be found, and /tmp is used then.
  const fs::path temp = user_folder(UserFolder::Temp).value_or("/tmp");
  std::string name = (temp / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp makes it 0700 whatever the umask.
  if (!::mkdtemp(name.data())) return fail(os_error(errno));
  std::lock_guard guard(kept.lock);
  kept.dirs.emplace_back(name);
  return fs::path(name);
}

Result<std::string> read_file(const fs::path& file, std::size_t limit) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(os_error(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error(errno));
    // End of file: everything read so far is the result, empty for an empty file.
    if (n == 0) return out;
    // Checked before appending, so the string never passes `limit`; a file of exactly `limit`
    // bytes is accepted.
    if (out.size() + static_cast<std::size_t>(n) > limit)
      return fail("larger than " + std::to_string(limit) + " bytes");
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Status create_dirs(const fs::path& dir, mode_t mode, fs::path* failed_at) {
  fs::path prefix;
  // An absolute path yields its root first, so "/a/b" ensures "/", "/a" and "/a/b" in turn.
  for (const fs::path& part : dir) {
    prefix /= part;
    if (part.empty()) continue;  // the trailing component of a path ending in "/"
    if (auto st = ensure_dir(prefix, mode); !st) {
      if (failed_at) *failed_at = prefix;
      return st;
    }
  }
  return {};
}

Status create_private_dirs(const fs::path& dir) { return create_dirs(dir, PRIVATE_DIR); }

std::vector<std::string> folder_entries(int dir_fd) {
  std::vector<std::string> names;
  // closedir closes the descriptor the stream was made from, so a duplicate is handed to it and
  // the caller's dir_fd stays open.
  int own = ::dup(dir_fd);
  if (own < 0) return names;
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    ::close(own);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::optional<std::string> untrusted_because(const fs::path& path, TrustCheck check) {
  struct stat st;
  // lstat, not stat, so a link is judged as itself and the next check can refuse it.
  if (::lstat(path.c_str(), &st) != 0) return "cannot be checked: " + os_error(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (st.st_uid != ::getuid()) return "belongs to user " + std::to_string(st.st_uid) + ", not to you";
  // Owner stops here; OwnerAndWriters goes on to the write bits.
  if (check == TrustCheck::Owner) return std::nullopt;
  if (st.st_mode & S_IWOTH) return "can be changed by every user";
  // Group write passes only when the group is the process's own group id.
  if ((st.st_mode & S_IWGRP) && st.st_gid != ::getgid())
    return "can be changed by the users of group " + std::to_string(st.st_gid);
  return std::nullopt;
}

void keep_new_files_private() {
  mode_t before = ::umask(077);
  int expected = -1;
  // Only the first call records: the exchange from -1 succeeds once, so a later call, whose
  // previous mask is already 077, cannot overwrite the original.
  saved_umask.compare_exchange_strong(expected, static_cast<int>(before));
}

std::optional<mode_t> umask_before_private() {
  int saved = saved_umask.load();
  if (saved < 0) return std::nullopt;
  return static_cast<mode_t>(saved);
}

void narrow_to_user(const fs::path& dir) {
  ::nftw(
      dir.c_str(),
      [](const char* path, const struct stat* st, int kind, struct FTW*) {
        // Entries of other owners are left alone; returning 0 lets the walk go on.
        if (st->st_uid != ::getuid()) return 0;
        if (kind == FTW_D || kind == FTW_DP) {
          // Any directory whose permission bits, setuid, setgid and sticky included, are not
          // exactly 0700 is set to 0700.
          if ((st->st_mode & 07777) != PRIVATE_DIR) ::chmod(path, PRIVATE_DIR);
        } else if (kind == FTW_F && S_ISREG(st->st_mode)) {
          // Files keep only the bits within 0600: 0644 and 0755 both become 0600, while 0400 is
          // left as it is.
          if ((st->st_mode & 07777 & ~PRIVATE_FILE) != 0) ::chmod(path, st->st_mode & PRIVATE_FILE);
        }
        return 0;
      },
      16, FTW_PHYS);
}

}  // namespace tessel
