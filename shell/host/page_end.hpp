#pragma once
// A page whose web process ended under it (a crash, the kernel ending it for its memory, or the
// engine): its window says what happened, in a page of the app's own with Reload (and Close in a
// sign-in window), instead of a frozen last picture; Reload and F5 load the page that ended.
#include <string>
#include <string_view>

#include "shell/host/page_state.hpp"

namespace tessel::host {

enum class PageEnd { Crashed, OutOfMemory, Ended };

// The controls of that page; they act only from a page of the app's own.
inline constexpr const char* RELOAD_ENDED_PAGE = "tessel-control:reload-ended-page";
inline constexpr const char* CLOSE_WINDOW = "tessel-control:close-window";

// "the page in window `main` crashed", for stderr.
std::string page_end_line(std::string_view label, PageEnd end);
// The page shown in its place.
std::string page_end_page(std::string_view product, PageEnd end, WindowKind kind);

}  // namespace tessel::host
