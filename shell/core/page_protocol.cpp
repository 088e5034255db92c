#include "shell/core/page_protocol.hpp"

#include "shell/core/bridge_script.hpp"

namespace tessel {

std::string bridge_script_for(const Url& frontend) {
  std::string origin = frontend.scheme + "://" + frontend.host;
  if (frontend.port != -1) origin += ":" + std::to_string(frontend.port);
  return "if (location.origin === " + Json(origin).dump() + ") " + BRIDGE_SCRIPT;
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
