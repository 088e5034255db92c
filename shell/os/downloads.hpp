#pragma once
// Where the web engine's downloads go and under which names: the user's Download folder, and
// names that never replace a file already there, as browsers keep them.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/result.hpp"

namespace tessel {

// The folder the user's downloads go to: the desktop's Download folder when it names one apart
// from the home itself (an entry set to $HOME turns the folder off), else <home>/Downloads.
std::filesystem::path download_folder_for(const std::optional<std::filesystem::path>& configured,
                                          const std::filesystem::path& home);
// The rule above for this user, the folder made (with `mode`, and its missing parents) when it
// is not there yet. An error when there is no home or the folder cannot be made.
Result<std::filesystem::path> download_folder(mode_t mode);

// A name the engine suggested (from the address or Content-Disposition) made fit to be a file
// in that folder: no separators or control characters, not hidden, not "." or "..", never
// empty, and at most 255 bytes with its extension kept.
std::string safe_file_name(std::string_view suggested);

// "name (n).ext", as browsers number a second file of a name; "archive (n).tar.gz" keeps the
// double extension of a tarball whole. n = 0 is the name itself.
std::string numbered_name(std::string_view name, unsigned n);

// The folder a download is written in until it is whole: "<name>.part", else "<name> (1).part"…,
// the first that can be made new in `dir` (mode 0700). The engine writes only inside it, under
// names of its own choosing, so nothing already in `dir` (a link or a FIFO that an unpacked
// archive left) is ever written through, and nothing can be planted in it.
Result<std::filesystem::path> make_part_folder(const std::filesystem::path& dir, std::string_view name);

// The file `name` written in `part`, once it is checked to be a regular file of this user's and
// given `mode`, moved to `dir` under a free name (see move_to_free_name); `part` goes. The name
// the file got.
Result<std::filesystem::path> save_from_part_folder(const std::filesystem::path& part, std::string_view name,
                                                    const std::filesystem::path& dir, mode_t mode);

// `part` and what was written in it; never anything outside it.
void remove_part_folder(const std::filesystem::path& part);

// Moves `from` to `dir` under the first of `name`, "name (1)"… that is free at the moment of the
// move, never replacing a file; `from` must be in the same file system. The name it got.
Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from, const std::filesystem::path& dir,
                                                std::string_view name);

}  // namespace tessel
