#include "login/netscape.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/paths.hpp"
#include "shell/files.hpp"

namespace tessel {

namespace fs = std::filesystem;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  int get() const { return fd_; }
  // Closes now and reports the error, which on some file systems is the first sign of a failed write.
  Status close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(os_error(errno));
    return {};
  }

 private:
  int fd_;
};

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

// Fills the open temporary file and moves it over `target`.
Status fill_and_replace(Fd& fd, const fs::path& temp, const fs::path& target, std::string_view text) {
  if (::fchmod(fd.get(), PRIVATE_FILE) != 0) return fail(os_error(errno));
  if (auto st = write_all(fd.get(), text); !st) return st;
  // On disk before the rename, so that the name never points at a part-written file.
  if (auto st = sync(fd.get()); !st) return st;
  if (auto st = fd.close(); !st) return st;
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(os_error(errno));
  return {};
}

// Makes the rename itself durable. The new file is already in place, so a failure here changes nothing.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Fd guard(fd);
  (void)sync(fd);
}

// Temporaries are named ".<file>.<pid>.XXXXXX": the pid tells one still being written from one
// that a process killed mid-write left behind.
std::string temp_prefix(std::string_view file_name) { return "." + std::string(file_name) + "."; }

// Removes the temporaries of `file_name` whose writer is gone, so that kills mid-write do not
// pile them up. Ours (another thread may be writing) and live processes' are left alone.
void remove_stale_temporaries(const fs::path& dir, std::string_view file_name) {
  const std::string prefix = temp_prefix(file_name);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    pid_t pid = 0;
    auto [next, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (err != std::errc{} || pid <= 0 || next == rest.data() + rest.size() || *next != '.') continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink(it->path().c_str());
  }
}

void append_domain(std::string& out, const CookieRecord& cookie, std::string_view host) {
  std::string_view domain = host;
  if (cookie.domain) {
    domain = *cookie.domain;
    if (domain.starts_with('.')) domain.remove_prefix(1);
  }
  if (!domain.starts_with('.')) out += '.';
  out += domain;
}

}  // namespace

fs::path cookies_dir() { return data_root() / "cookies"; }

std::string to_netscape(std::span<const CookieRecord> cookies, std::string_view host) {
  std::string out = "# Netscape HTTP Cookie File\n# Exported by Carrowby Tessel in-app login\n";
  for (const CookieRecord& cookie : cookies) {
    append_domain(out, cookie, host);
    out += "\tTRUE\t";
    out += cookie.path ? std::string_view(*cookie.path) : std::string_view("/");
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

Status export_cookies(std::span<const CookieRecord> cookies, std::string_view host, std::string_view file_name) {
  const fs::path dir = cookies_dir();
  if (auto st = create_private_dirs(dir); !st) return st;
  // An existing folder may predate this rule; it holds tokens, so narrow it too.
  if (::chmod(dir.c_str(), PRIVATE_DIR) != 0) return fail(os_error(errno));

  const fs::path target = dir / file_name;
  const std::string text = to_netscape(cookies, host);

  // The temporary file sits beside the target so that the rename stays on one file system.
  remove_stale_temporaries(dir, file_name);
  std::string temp_name = (dir / (temp_prefix(file_name) + std::to_string(::getpid()) + ".XXXXXX")).string();
  int raw = ::mkostemp(temp_name.data(), O_CLOEXEC);
  if (raw < 0) return fail(os_error(errno));
  Fd fd(raw);
  const fs::path temp = temp_name;

  if (auto st = fill_and_replace(fd, temp, target, text); !st) {
    ::unlink(temp.c_str());
    return st;
  }
  sync_dir(dir);
  return {};
}

}  // namespace tessel
