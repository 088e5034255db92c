#pragma once
// The platform-free half of the page bridge: the script a backend injects, and the script that
// hands an event to a page. A backend keeps only the transport (its scheme handler, running a
// script in a view) and its native handles.
#include <string>
#include <string_view>

#include "shell/base/url.hpp"
#include "shell/core/backend.hpp"

namespace tessel {

// The bridge script for the pages of `frontend`: it defines window.__TESSEL__ only in frames of
// that origin (an engine's own URL patterns may not tell ports apart).
std::string bridge_script_for(const Url& frontend);

// A call's reply as the page reads it: JSON text, with bytes (Json's binary, as image pixels are
// replied) written straight from them as a list of numbers, not first made a list of values.
std::string reply_text(const Json& reply);

// The script that hands one event to the listeners of the page it runs in.
std::string dispatch_script(std::string_view event, const Json& payload);

}  // namespace tessel
