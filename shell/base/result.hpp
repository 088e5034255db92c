#pragma once
// Every fallible operation returns its value or the human-readable text the system reports.
#include <expected>
#include <string>

namespace tessel {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The operating system's message for errno `err`, then " (os error N)".
std::string os_error(int err);

}  // namespace tessel
