/*
 * For example, err 13 gives strerror's message for it followed by " (os error 13)".
 */
#include "shell/base/result.hpp"

#include <cstring>

namespace tessel {

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

}  // namespace tessel
