#pragma once
// The end of what the server printed, kept in memory only: enough to say why it failed.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr std::size_t OUTPUT_TAIL_BYTES = 64 * 1024;

// Any thread: the server's reader appends while the window's pages read it.
class OutputTail {
 public:
  void append(std::string_view bytes);
  std::string text() const;
  // The last `count` lines of it, a line cut at the tail's start left out unless it is all.
  std::string last_lines(std::size_t count) const;

 private:
  mutable std::mutex mu_;
  std::string kept_;
  bool cut_ = false;  // something was dropped from the front
};

}  // namespace tessel
