#pragma once
#include "shell/core/config.hpp"

namespace tessel {

// The compiled-in configuration, allocated anew on every call. Fails only when one of its fixed
// texts does not parse, which means a broken build.
Result<Config> generate_config();

}  // namespace tessel
