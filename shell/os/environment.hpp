#pragma once
// The environment the app was started with. The backend sets variables for the web engine alone;
// the programs the app starts for the user (the server, tar, the desktop's programs) get this one,
// so that what the user set reaches them as the user set it, and nothing else.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Keeps a copy of the environment as it is now; only the first call keeps one. Before the app
// changes its environment, and before it starts a thread that reads it.
void keep_start_environment();

// Its "NAME=value" entries; the environment as it is now when none was kept.
std::vector<std::string> start_environment();

// One variable of it; none when it was not set.
std::optional<std::string> start_variable(std::string_view name);

}  // namespace tessel
