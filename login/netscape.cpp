#include "login/netscape.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "product/paths.hpp"
#include "shell/base/fd.hpp"
#include "shell/base/text.hpp"
#include "shell/os/files.hpp"

namespace tessel {

namespace fs = std::filesystem;

namespace {

// Closes now and reports the error, which on some file systems is the first sign of a failed write.
Status close_checked(Fd& fd) {
  if (::close(fd.release()) != 0 && errno != EINTR) return fail(os_error(errno));
  return {};
}

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) return fail(os_error(EIO));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  return {};
}

// Fills the open temporary file and moves it over `target`, both in `dir`.
Status fill_and_replace(Fd& fd, int dir, const std::string& temp, std::string_view target, std::string_view text) {
  if (auto st = write_all(fd.get(), text); !st) return st;
  // On disk before the rename, so that the name never points at a part-written file.
  if (auto st = sync(fd.get()); !st) return st;
  if (auto st = close_checked(fd); !st) return st;
  if (::renameat(dir, temp.c_str(), dir, std::string(target).c_str()) != 0) return fail(os_error(errno));
  return {};
}

// Temporaries are named ".<file>.<pid>.XXXXXX": the pid tells one still being written from one
// that a process killed mid-write left behind.
std::string temp_prefix(std::string_view file_name) { return "." + std::string(file_name) + "."; }

// A new private temporary file in `dir`, named by `temp_prefix`.
Result<std::pair<Fd, std::string>> create_temporary(int dir, std::string_view file_name) {
  static constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string prefix = temp_prefix(file_name) + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += LETTERS[::arc4random_uniform(LETTERS.size())];
    Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_FILE));
    if (fd.get() >= 0) {
      // The umask may have narrowed the mode; it must not stay wider than 0600 either way.
      if (::fchmod(fd.get(), PRIVATE_FILE) != 0) {
        int err = errno;
        ::unlinkat(dir, name.c_str(), 0);
        return fail(os_error(err));
      }
      return std::pair{std::move(fd), std::move(name)};
    }
    if (errno != EEXIST) return fail(os_error(errno));
  }
  return fail(os_error(EEXIST));
}

// Removes the temporaries of `file_name` whose writer is gone, so that kills mid-write do not
// pile them up. Ours (another thread may be writing) and live processes' are left alone.
void remove_stale_temporaries(int dir, std::string_view file_name) {
  const std::string prefix = temp_prefix(file_name);
  for (const std::string& entry : folder_entries(dir)) {
    std::string_view name = entry;
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    pid_t pid = 0;
    auto [next, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (err != std::errc{} || pid <= 0 || next == rest.data() + rest.size() || *next != '.') continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(dir, entry.c_str(), 0);
  }
}

std::string domain_field(const CookieRecord& cookie, std::string_view host) {
  std::string_view domain = host;
  if (cookie.domain) {
    domain = *cookie.domain;
    if (domain.starts_with('.')) domain.remove_prefix(1);
  }
  return domain.starts_with('.') ? std::string(domain) : "." + std::string(domain);
}

// Whether every reader of the file (curl, yt-dlp, gallery-dl, Python's cookie jar) reads the
// field back as it is. TAB and LF end a field and a line, and so does CR for the Python readers;
// past one of them a value can write a line of its own, for any domain. A NUL makes curl drop
// that line and the next one too. Bytes that are not UTF-8 make the Python readers refuse the
// whole file.
bool fits_one_line(std::string_view field) {
  return field.find_first_of(std::string_view("\t\n\r\0", 4)) == std::string_view::npos && valid_utf8(field);
}

}  // namespace

fs::path cookies_dir() { return data_root() / "cookies"; }

std::string to_netscape(std::span<const CookieRecord> cookies, std::string_view host) {
  std::string out = "# Netscape HTTP Cookie File\n# Exported by Carrowby Tessel in-app login\n";
  for (const CookieRecord& cookie : cookies) {
    const std::string domain = domain_field(cookie, host);
    const std::string_view path = cookie.path ? std::string_view(*cookie.path) : std::string_view("/");
    // Left out whole: a cut or escaped field would hand the tools a cookie the site never set.
    if (!fits_one_line(domain) || !fits_one_line(path) || !fits_one_line(cookie.name) || !fits_one_line(cookie.value))
      continue;
    out += domain;
    out += "\tTRUE\t";
    out += path;
    out += cookie.secure == false ? "\tFALSE" : "\tTRUE";
    // Session cookies carry no date, and the tools would drop them as expired; one far date keeps all.
    out += "\t2147483647\t";
    out += cookie.name;
    out += '\t';
    out += cookie.value;
    out += '\n';
  }
  return out;
}

std::expected<Fd, int> open_cookies_dir(const fs::path& dir) {
  // Without O_DIRECTORY, which would report a link as ENOTDIR; O_NONBLOCK keeps a FIFO there from
  // blocking the open.
  Fd fd(::open(dir.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISDIR(st.st_mode)) return std::unexpected(ENOTDIR);
  if (st.st_uid != ::getuid()) return std::unexpected(EPERM);
  return fd;
}

Status export_cookies(std::span<const CookieRecord> cookies, std::string_view host, std::string_view file_name) {
  const fs::path dir_path = cookies_dir();
  if (auto st = create_private_dirs(dir_path); !st) return st;
  auto dir = open_cookies_dir(dir_path);
  if (!dir) return fail(os_error(dir.error()));
  // An existing folder may predate this rule; it holds tokens, so narrow it too.
  if (::fchmod(dir->get(), PRIVATE_DIR) != 0) return fail(os_error(errno));

  const std::string text = to_netscape(cookies, host);
  // The temporary file sits beside the target so that the rename stays on one file system.
  remove_stale_temporaries(dir->get(), file_name);
  auto temp = create_temporary(dir->get(), file_name);
  if (!temp) return fail(temp.error());
  auto& [fd, temp_name] = *temp;
  if (auto st = fill_and_replace(fd, dir->get(), temp_name, file_name, text); !st) {
    ::unlinkat(dir->get(), temp_name.c_str(), 0);
    return st;
  }
  // Makes the rename itself durable. The new file is already in place, so a failure here changes nothing.
  (void)sync(dir->get());
  return {};
}

}  // namespace tessel
