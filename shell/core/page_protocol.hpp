#pragma once
// The platform-free half of the page bridge: the script a backend injects, a call's request body
// read into its arguments and its reply written back, and the script that hands an event to a
// page. A backend keeps only the transport (its scheme handler, running a script in a view) and
// its native handles.
#include <string>
#include <string_view>

#include "shell/base/result.hpp"
#include "shell/base/url.hpp"
#include "shell/core/backend.hpp"

namespace tessel {

// How deep a call's arguments may nest. Copying and writing JSON recurse once per level, so a
// page could otherwise overflow the loop thread's stack with a body of a few MiB.
inline constexpr int MAX_ARGS_DEPTH = 128;

// The largest request body a call may have. No call needs more than a fraction of it; a page
// that sends hundreds of MiB would otherwise hold the loop thread (and every window) while the
// body is copied, parsed and, for an event, written into every page.
inline constexpr std::size_t MAX_CALL_BODY = 4 << 20;
inline constexpr const char* BODY_TOO_LARGE = "invalid request body: larger than 4 MiB";

// The bridge script for the pages of `frontend`: it defines window.__TESSEL__ only in frames of
// that origin (an engine's own URL patterns may not tell ports apart).
std::string bridge_script_for(const Url& frontend);

// A call's request body as its arguments: JSON, nested no deeper than MAX_ARGS_DEPTH.
Result<Json> parse_call_args(std::string_view body);

// A call's reply as the page reads it: JSON text, with bytes (Json's binary, as image pixels are
// replied) written straight from them as a list of numbers, not first made a list of values.
std::string reply_text(const Json& reply);

// The script that hands one event to the listeners of the page it runs in.
std::string dispatch_script(std::string_view event, const Json& payload);

}  // namespace tessel
