#include "shell/os/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/base/fd.hpp"
#include "shell/base/text.hpp"
#include "shell/os/files.hpp"
#include "shell/os/os.hpp"

namespace tessel {

namespace fs = std::filesystem;

namespace {

// Room left under NAME_MAX (255) for " (n)", the part folder's suffix and the engine's own.
constexpr std::size_t MAX_NAME = 200;
// An extension longer than this is no extension worth keeping whole.
constexpr std::size_t MAX_EXTENSION = 32;
constexpr const char* PART_SUFFIX = ".part";
// Past this many files of one name something is wrong; browsers give up as well.
constexpr unsigned MAX_NUMBER = 9999;

fs::path without_trailing_slash(const fs::path& p) {
  auto normal = p.lexically_normal();
  return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

// Where the extension starts; npos for none. "a.tar.gz" counts ".tar.gz" as one.
std::size_t extension_start(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  const auto stem = name.substr(0, dot);
  if (stem.size() > 4 && stem.substr(stem.size() - 4).starts_with('.')) {
    std::string tar(stem.substr(stem.size() - 4));
    for (char& c : tar) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (tar == ".tar") return dot - 4;
  }
  return dot;
}

// The longest prefix of `text` of at most `limit` bytes that ends on a character's boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

fs::path download_folder_for(const std::optional<fs::path>& configured, const fs::path& home) {
  if (configured && configured->is_absolute() && without_trailing_slash(*configured) != without_trailing_slash(home) &&
      without_trailing_slash(*configured) != configured->root_path())
    return without_trailing_slash(*configured);
  return without_trailing_slash(home) / "Downloads";
}

Result<fs::path> download_folder(mode_t mode) {
  auto home = user_folder(UserFolder::Home);
  if (!home) return fail("there is no home folder to put downloads in");
  const fs::path folder = download_folder_for(user_folder(UserFolder::Download), *home);
  // With the user's mode: the process's own umask may be narrower.
  fs::path failed_at;
  if (auto made = create_dirs(folder, mode, &failed_at); !made) return fail(failed_at.string() + ": " + made.error());
  return folder;
}

std::string safe_file_name(std::string_view suggested) {
  const bool utf8 = valid_utf8(suggested);
  std::string name;
  for (char c : suggested) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F || (!utf8 && u >= 0x80)) name += '_';
    else name += c;
  }
  // A leading dot would hide the file, and "." or ".." are no files at all.
  std::size_t start = 0;
  while (start < name.size() && (name[start] == '.' || is_blank(name[start]))) ++start;
  std::size_t end = name.size();
  while (end > start && is_blank(name[end - 1])) --end;
  name = name.substr(start, end - start);
  if (name.empty()) return "download";
  if (name.size() <= MAX_NAME) return name;
  auto ext_at = extension_start(name);
  std::string_view ext = ext_at == std::string::npos ? std::string_view{} : std::string_view(name).substr(ext_at);
  if (ext.size() > MAX_EXTENSION) ext = {};
  std::string stem(utf8_prefix(std::string_view(name).substr(0, ext.empty() ? name.size() : ext_at),
                               MAX_NAME - ext.size()));
  return stem + std::string(ext);
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const auto ext_at = extension_start(name);
  const std::string suffix = " (" + std::to_string(n) + ")";
  if (ext_at == std::string_view::npos) return std::string(name) + suffix;
  return std::string(name.substr(0, ext_at)) + suffix + std::string(name.substr(ext_at));
}

Result<fs::path> make_part_folder(const fs::path& dir, std::string_view name) {
  const std::string part = std::string(name) + PART_SUFFIX;
  for (unsigned n = 0; n <= MAX_NUMBER; ++n) {
    fs::path candidate = dir / numbered_name(part, n);
    // Fails on anything already there, a link included, rather than going through it.
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) return fail(candidate.string() + ": " + os_error(errno));
  }
  return fail("too many files named " + std::string(name) + " in " + dir.string());
}

Result<fs::path> save_from_part_folder(const fs::path& part, std::string_view name, const fs::path& dir, mode_t mode) {
  const fs::path file = part / name;
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(file.string() + ": " + os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(file.string() + ": " + os_error(errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return fail(file.string() + ": not a file of the download's");
  // The engine made it with the app's private umask; a saved download has the user's.
  if (::fchmod(fd.get(), mode) != 0) return fail(file.string() + ": " + os_error(errno));
  auto saved = move_to_free_name(file, dir, name);
  if (saved) remove_part_folder(part);
  return saved;
}

void remove_part_folder(const fs::path& part) {
  Fd dir(::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  for (const auto& entry : folder_entries(dir.get())) (void)::unlinkat(dir.get(), entry.c_str(), 0);
  (void)::rmdir(part.c_str());
}

Result<fs::path> move_to_free_name(const fs::path& from, const fs::path& dir, std::string_view name) {
  for (unsigned n = 0; n <= MAX_NUMBER; ++n) {
    fs::path candidate = dir / numbered_name(name, n);
    const int err = rename_no_replace(from, candidate);
    if (err == 0) return candidate;
    if (err != EEXIST) return fail(candidate.string() + ": " + os_error(err));
  }
  return fail("too many files named " + std::string(name) + " in " + dir.string());
}

}  // namespace tessel
