#pragma once
// Where the web engine's downloads go and under which names: the user's Download folder, and
// names that never replace a file already there, as browsers keep them.
#include <sys/types.h>

#include <filesystem>
#include <functional>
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

// The first of `name`, "name (1)", "name (2)"… nothing in `dir` has yet and `taken` (the names
// promised to others not yet written) does not hold. Only a hint: the name may be taken before
// it is used, so whoever writes must not replace.
Result<std::filesystem::path> free_name(const std::filesystem::path& dir, std::string_view name,
                                        const std::function<bool(const std::filesystem::path&)>& taken = {});

// Moves `from` to `dir` under the first of `name`, "name (1)"… that is free at the moment of the
// move, never replacing a file; `from` must be in the same file system. The name it got.
Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from, const std::filesystem::path& dir,
                                                std::string_view name);

}  // namespace tessel
