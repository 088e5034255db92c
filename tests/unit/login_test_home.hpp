/*
 * ScopedHome points HOME at a fresh temporary folder for its lifetime, then restores or unsets the
 * old value and deletes the folder. ScopedUmask sets the process umask the same way and puts back
 * the earlier mask. The free functions read, write and stat files for assertions. Both classes
 * change process-wide state, which is why they cannot be copied.
 */
#pragma once
// A temporary HOME per test, so that cookie folders and files are real but private to the test.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tessel::testing {

class ScopedHome {
 public:
  ScopedHome() {
    std::string tmpl = ::testing::TempDir() + "tessel-login-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so tmpl holds the created path
    // afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    // An unset HOME is kept as an empty optional, so the destructor unsets HOME instead of setting
    // it to anything.
    if (const char* old = std::getenv("HOME")) saved_ = old;
    set(root_.string());
  }
  ~ScopedHome() {
    if (saved_) ::setenv("HOME", saved_->c_str(), 1);
    else ::unsetenv("HOME");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  static void set(const std::string& value) { ::setenv("HOME", value.c_str(), 1); }
  static void unset() { ::unsetenv("HOME"); }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path cookies() const {
    // The cookie folder the login code writes to, placed under this test's HOME.
    return root_ / "Library" / "Application Support" / "Carrowby Tessel" / "cookies";
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

class ScopedUmask {
 public:
  // umask returns the previous mask, which is kept for the destructor.
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as an empty string, not an error.
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  // Missing parent folders are created first, so any path under the test root can be written.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Keeps the permission bits with setuid, setgid and sticky; a result of 0 also means stat
  // failed.
  return st.st_mode & 07777;
}

}  // namespace tessel::testing
