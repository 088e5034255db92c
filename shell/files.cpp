#include "shell/files.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace fs = std::filesystem;

namespace {

Status ensure_dir(const fs::path& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Status{} : fail(os_error(ENOTDIR));
  }
  if (errno != ENOENT) return fail(os_error(errno));
  if (::mkdir(dir.c_str(), PRIVATE_DIR) != 0) {
    int err = errno;
    // Someone else may have made it in between.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(os_error(err));
  }
  // The umask can only narrow the mode asked for, never widen it; this undoes e.g. 0777 & ~0700.
  if (::chmod(dir.c_str(), PRIVATE_DIR) != 0) return fail(os_error(errno));
  return {};
}

}  // namespace

Status create_private_dirs(const fs::path& dir) {
  fs::path prefix;
  for (const fs::path& part : dir) {
    prefix /= part;
    if (part.empty()) continue;  // the trailing component of a path ending in "/"
    if (auto st = ensure_dir(prefix); !st) return st;
  }
  return {};
}

std::optional<std::string> untrusted_because(const fs::path& path, TrustCheck check) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "cannot be checked: " + os_error(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (st.st_uid != ::getuid()) return "belongs to user " + std::to_string(st.st_uid) + ", not to you";
  if (check == TrustCheck::Owner) return std::nullopt;
  if (st.st_mode & S_IWOTH) return "can be changed by every user";
  if ((st.st_mode & S_IWGRP) && st.st_gid != ::getgid())
    return "can be changed by the users of group " + std::to_string(st.st_gid);
  return std::nullopt;
}

}  // namespace tessel
