#pragma once
// The server's folders, and unpacking its archive into the runtime folder on a first start.
#include <filesystem>

#include "shell/base/result.hpp"
#include "shell/core/shell.hpp"

namespace tessel {

struct ServerPaths {
  std::filesystem::path exe_dir;       // holds node and the media tools
  std::filesystem::path resource_dir;  // holds server.tar.gz
  std::filesystem::path runtime_dir;   // data root / "runtime" / RUNTIME_VERSION

  std::filesystem::path archive() const { return resource_dir / "server.tar.gz"; }
  std::filesystem::path script() const { return runtime_dir / "server.js"; }
  // data root / "runtime": the runtime folders of every version, and their unpacking.
  std::filesystem::path runtimes_dir() const { return runtime_dir.parent_path(); }
  // The data root these paths were made under.
  std::filesystem::path data_root() const { return runtimes_dir().parent_path(); }
};

// Folders for an executable path and the shell's answer for the resource folder. The data
// root comes from HOME, read now.
Result<ServerPaths> server_paths_from(const std::filesystem::path& exe, const Result<std::filesystem::path>& resources);

Result<ServerPaths> server_paths(const AppHandle& app);

// Makes sure a whole runtime is there, fit to be run. Unless the server script is already
// there, the archive is unpacked into a temporary folder in data root / "runtime", which is
// then renamed into place, so the runtime folder never exists half-filled. Folders it creates
// are the user's alone. Temporaries left by a killed start are removed. Then the data root,
// "runtime", the runtime folder and the script must each belong to the user, not be a link
// and be writable by nobody else; otherwise the error names the path and what is wrong.
// `tar` is only ever replaced by tests.
Status provision(const ServerPaths& paths, const std::filesystem::path& tar = "/usr/bin/tar");

}  // namespace tessel
