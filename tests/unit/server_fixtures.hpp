#pragma once
// Small real-world fixtures for the server host's tests: temporary folders, environment
// changes that are undone, scripts, and a real tar.gz.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "product/paths.hpp"
#include "server/provision.hpp"

namespace tessel::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tessel-server-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(tmpl);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Sets or unsets a variable for the life of the guard.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { apply(old_); }

 private:
  void apply(const std::optional<std::string>& v) {
    if (v) ::setenv(name_.c_str(), v->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A HOME of its own under a temporary root, with the bundle's folders there and the runtime
// where the app puts it, so that the server's record lands in that HOME too.
class ServerHomeTest : public ::testing::Test {
 public:
  TempDir root;
  ScopedEnv home{"HOME", (root / "home").string()};
  ServerPaths paths{.exe_dir = root / "MacOS",
                    .resource_dir = root / "Resources",
                    .runtime_dir = data_root() / "runtime" / RUNTIME_VERSION};
};

inline void write_file(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, mode);
}

inline void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body, fs::perms(0755));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A real server archive holding server.js and lib/util.js at its top level. With `members`
// "." it also holds the folder itself, as a plain `tar -C dir .` makes it.
inline void pack_server(const fs::path& archive, const TempDir& scratch, const std::string& members = "server.js lib") {
  auto src = scratch / "server-src";
  write_file(src / "server.js", "// the server\n");
  write_file(src / "lib" / "util.js", "// a helper\n");
  fs::permissions(src, fs::perms(0755));
  fs::create_directories(archive.parent_path());
  auto cmd = "/usr/bin/tar -czf " + quoted(archive) + " -C " + quoted(src) + " " + members;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// Reaps a child started by a test and returns its raw wait status.
inline int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace tessel::testing
