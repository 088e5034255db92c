/*
 * Owns one descriptor, with -1 meaning none. A move hands it over and leaves the source at -1, and
 * copying is deleted because the moves are declared.
 */
#pragma once
// A file descriptor that closes itself.
#include <unistd.h>

#include <utility>

namespace tessel {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor, if there is one, before taking `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace tessel
