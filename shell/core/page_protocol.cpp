#include "shell/core/page_protocol.hpp"

#include <charconv>

#include "shell/core/bridge_script.hpp"

namespace tessel {

std::string bridge_script_for(const Url& frontend) {
  std::string origin = frontend.scheme + "://" + frontend.host;
  if (frontend.port != -1) origin += ":" + std::to_string(frontend.port);
  return "if (location.origin === " + Json(origin).dump() + ") " + BRIDGE_SCRIPT;
}

std::string reply_text(const Json& reply) {
  if (!reply.is_binary()) return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto& bytes = reply.get_binary();
  std::string out(bytes.size() * 4 + 2, '\0');  // "255," at most per byte
  char* at = out.data();
  *at++ = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) *at++ = ',';
    at = std::to_chars(at, out.data() + out.size(), bytes[i]).ptr;
  }
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

std::string dispatch_script(std::string_view event, const Json& payload) {
  // The engine runs it in the top frame; the app's own frames inside it have listeners too. A
  // frame of another origin has no bridge, and reaching into it throws.
  return "(function deliver(w) { try { w.__TESSEL__ && w.__TESSEL__.__dispatch(" +
         Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) +
         "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) +
         "); } catch (_) {} for (let i = 0; i < w.frames.length; i++) deliver(w.frames[i]); })(window)";
}

}  // namespace tessel
