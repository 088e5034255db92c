#pragma once
#include <memory>

#include "shell/core/shell.hpp"

namespace tessel {

// Builds the configuration and the application on `backend` and runs it until the
// application ends; returns the process's exit status.
int run_with(std::unique_ptr<Backend> backend);

}  // namespace tessel
