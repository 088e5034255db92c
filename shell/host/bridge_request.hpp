#pragma once
// The native end of the page bridge, one request at a time: who calls (the Origin the engine set
// from the calling frame), which command, refused before the body is read when the caller may
// not call it, the body read no further than its limit, and the status of each answer. A backend
// brings the request's parts and sends back what this answers.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/backend.hpp"

namespace tessel::host {

struct BridgeRequest {
  std::string_view method;
  std::optional<std::string_view> origin;  // the Origin header, as the engine sent it
  std::string_view path;                   // "/<command, percent-encoded>"
  // The calling view's window and whether its page is the app's own server's (page_committed).
  std::optional<std::string> window_label;
  bool from_own_server = false;
  // Reads the next bytes of the body into the span: how many, 0 at its end or on an error.
  std::function<std::size_t(std::span<char>)> read_body;
  // Whether the calling view is still there once the call returns: the call may close its window.
  std::function<bool()> still_there;
};

struct BridgeAnswer {
  int status = 200;
  Json body;
};

// What to answer, or nothing when there is nobody left to answer.
std::optional<BridgeAnswer> answer_bridge_request(const BridgeRequest& request, const LoopHooks& hooks);

// "%2F" and the like decoded; none for a broken escape or an encoded NUL.
std::optional<std::string> percent_decoded(std::string_view text);

}  // namespace tessel::host
