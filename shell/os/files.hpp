#pragma once
// Folders and files that hold the user's code or secrets. POSIX only, so every platform shares it.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"

namespace tessel {

inline constexpr mode_t PRIVATE_DIR = 0700;
inline constexpr mode_t PRIVATE_FILE = 0600;

// Like `mkdir -p`, but every folder it creates gets exactly `mode`, whatever the umask. Folders
// that already exist keep their modes; an entry on the way that is not a folder is ENOTDIR.
// `failed_at`, when given, is set to the folder on the way where it failed.
Status create_dirs(const std::filesystem::path& dir, mode_t mode, std::filesystem::path* failed_at = nullptr);
// The same for folders that are the user's alone.
Status create_private_dirs(const std::filesystem::path& dir);

// The whole of a file, read with the system's calls: a failed read (a device, a file of /proc, a
// failing disk) is an error in os_error's words, never an exception. Files longer than `limit`
// bytes are refused with "larger than <limit> bytes".
Result<std::string> read_file(const std::filesystem::path& file, std::size_t limit);

// The names in an open folder ("." and ".." left out), read whole before any is moved or removed.
// Empty when the folder cannot be read.
std::vector<std::string> folder_entries(int dir_fd);

// What makes an entry unfit to be trusted, in words that follow its path in a message
// ("is a symbolic link"); nothing when it is fit. The entry must exist, belong to this user and
// not be a link itself. With OwnerAndWriters, nobody else may write to it either: group write
// is accepted for the user's own primary group, which many systems give each user alone.
enum class TrustCheck { Owner, OwnerAndWriters };
std::optional<std::string> untrusted_because(const std::filesystem::path& path, TrustCheck check);

// From now on, what this process creates, and what the processes it starts create (the web
// engine's among them, which make their databases with the umask's mode), is the user's alone.
// Programs started through spawn() get back the umask the app was started with.
void keep_new_files_private();
// The umask from before keep_new_files_private(); nothing when it has not been called.
std::optional<mode_t> umask_before_private();

// Writes a small file in `dir` and removes it again: whether the folder can take a file now (one
// on a full disk or a read-only one cannot). The error is the OS error's text.
Status try_file_in(const std::filesystem::path& dir);

// A new folder of the user's alone (PRIVATE_DIR), `<prefix>XXXXXX` in the temporary folder
// (TMPDIR, else /tmp), removed with all in it when the process exits normally (exit() or a return
// from main); one killed leaves it to the system's cleaning of that folder.
Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix);

// Narrows what the user owns under `dir`, `dir` included, to PRIVATE_DIR and PRIVATE_FILE: data
// an earlier version left readable by others. Links are not followed; failures are skipped.
void narrow_to_user(const std::filesystem::path& dir);

}  // namespace tessel
