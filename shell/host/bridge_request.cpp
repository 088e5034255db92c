#include "shell/host/bridge_request.hpp"

#include "shell/core/page_protocol.hpp"

namespace tessel::host {
namespace {

// The body, read no further than MAX_CALL_BODY bytes.
Result<std::string> read_body(const BridgeRequest& request) {
  std::string out;
  if (!request.read_body) return out;
  char buf[65536];
  while (std::size_t n = request.read_body(buf)) {
    if (out.size() + n > MAX_CALL_BODY) return fail(BODY_TOO_LARGE);
    out.append(buf, n);
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

BridgeAnswer refusal(std::string why) { return {400, Json(std::move(why))}; }

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hex_value(text[i + 2]) : -1;
    if (lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<BridgeAnswer> answer_bridge_request(const BridgeRequest& request, const LoopHooks& hooks) {
  if (request.method != "POST") return BridgeAnswer{405, Json("the bridge accepts POST requests only")};
  // "null" (an opaque origin) is no origin.
  Caller caller;
  if (request.origin && *request.origin != "null")
    if (auto url = Url::parse(*request.origin)) caller.origin = *url;
  if (request.window_label) caller.window_label = caller.webview_label = *request.window_label;
  caller.from_own_server = request.from_own_server;

  auto key = request.path.starts_with('/') ? percent_decoded(request.path.substr(1)) : std::nullopt;
  if (!key) return refusal("invalid command name in the bridge request");
  // Before the body: a caller without the right never has it read, however large.
  if (hooks.refuse_call)
    if (auto refused = hooks.refuse_call(caller, *key)) return refusal(std::move(*refused));
  auto body = read_body(request);
  if (!body) return refusal(body.error());
  auto args = parse_call_args(*body);
  if (!args) return refusal(args.error());

  // The call may destroy the window it came from (a page of the app shown in a login window asks
  // for that site's login again); the engine then drops the request with its view.
  auto reply = hooks.page_call(caller, *key, std::move(*args));
  if (request.still_there && !request.still_there()) return std::nullopt;
  if (!reply) return refusal(reply.error());
  return BridgeAnswer{200, std::move(*reply)};
}

}  // namespace tessel::host
