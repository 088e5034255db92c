#pragma once
// The labels of the windows that exist, for every backend: a label names one window at a time,
// and the id tells a window apart from a later one under the same label.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"

namespace tessel {

struct Window {
  std::string label;
  std::uint64_t id = 0;
  bool operator==(const Window&) const = default;
};

// Any thread.
class WindowRegistry {
 public:
  // The label for a new window; an error when a window has it already.
  Result<Window> reserve(const std::string& label);
  // The label is free again; nothing when it names a later window by now.
  void release(const Window& window);
  void release(std::string_view label);
  std::optional<Window> find(std::string_view label) const;
  std::vector<Window> all() const;  // by label
  void clear();

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::uint64_t, std::less<>> ids_;
  std::uint64_t next_id_ = 0;
};

}  // namespace tessel
