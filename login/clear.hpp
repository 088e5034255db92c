#pragma once
#include <string_view>

#include "shell/base/result.hpp"

namespace tessel {

// Removes the site's exported cookie file. A file that is not there is no error.
Status clear_login(std::string_view platform);

}  // namespace tessel
