#pragma once
// The pages of the app's own that the main window shows while its server is not there: starting,
// stopped, not answering. Loaded from memory, with no bridge; their one control is a link to
// `restart_link`, which only such a page may follow.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// How a process ended, as waitpid told it.
struct ProcessEnd {
  std::optional<int> status;  // a normal exit
  std::optional<int> signal;  // killed by this signal
};
// "status 1", "signal 9 (SIGKILL)".
std::string describe_end(const ProcessEnd& end);

// How many of the output's last lines a page shows.
inline constexpr std::size_t PAGE_OUTPUT_LINES = 40;

std::string starting_page(std::string_view product, std::chrono::milliseconds waited);
std::string stopped_page(std::string_view product, const ProcessEnd& end, std::string_view output,
                         std::string_view restart_link);
std::string no_answer_page(std::string_view product, std::string_view address, std::string_view output);

}  // namespace tessel
