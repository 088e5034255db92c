#include "server/provision.hpp"

#include <sys/stat.h>

#include "server/paths.hpp"
#include "server/process.hpp"

namespace tessel {

Result<std::filesystem::path> current_exe() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error(ec.value()));
  return exe;
}

Result<ServerPaths> server_paths_from(const std::filesystem::path& exe,
                                      const Result<std::filesystem::path>& resources) {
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
  auto exe = current_exe();
  if (!exe) return fail(exe.error());
  return server_paths_from(*exe, app.resource_dir());
}

Status provision(const ServerPaths& paths, const std::filesystem::path& tar) {
  // stat follows links: a dangling link is missing, while a folder or any other entry
  // counts as present. Nothing else about an existing runtime is checked.
  struct stat st;
  if (::stat(paths.script().c_str(), &st) == 0) return {};

  // Mode 0777, narrowed by the umask; an existing folder is fine.
  std::error_code ec;
  std::filesystem::create_directories(paths.runtime_dir, ec);
  if (ec) return fail(os_error(ec.value()));

  // An app killed mid-unpack must not leave tar writing into the runtime folder.
  auto pid = spawn({.program = tar,
                    .args = {"-xzf", paths.archive().string(), "-C", paths.runtime_dir.string()},
                    .die_with_parent = true});
  if (!pid) return fail("extract failed: " + pid.error());
  if (!exited_ok(*pid)) return fail("server bundle extraction failed");
  return {};
}

}  // namespace tessel
