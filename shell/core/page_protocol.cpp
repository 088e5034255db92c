#include "shell/core/page_protocol.hpp"

#include <charconv>

#include <simdjson.h>

#include "shell/core/bridge_script.hpp"

namespace tessel {
namespace {

// The deepest nesting of arrays and objects, counted before parsing (the parser itself keeps
// no such limit). Exact for valid JSON, which is all that parsing lets through.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// simdjson's document as the JSON value the rest of the shell uses; no deeper than the depth
// check before it allows.
Json from_simdjson(simdjson::dom::element e) {
  using Type = simdjson::dom::element_type;
  switch (e.type()) {
    case Type::ARRAY: {
      Json out = Json::array();
      simdjson::dom::array items = e.get_array().value_unsafe();
      for (auto item : items) out.push_back(from_simdjson(item));
      return out;
    }
    case Type::OBJECT: {
      Json out = Json::object();
      simdjson::dom::object fields = e.get_object().value_unsafe();
      // A repeated key keeps its last value, as the reference parser does.
      for (auto field : fields) out[std::string(field.key)] = from_simdjson(field.value);
      return out;
    }
    case Type::INT64: {
      // The reference parser types every integer from 0 up as unsigned.
      const std::int64_t v = e.get_int64().value_unsafe();
      return v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(v);
    }
    case Type::UINT64: return Json(e.get_uint64().value_unsafe());
    case Type::DOUBLE: return Json(e.get_double().value_unsafe());
    case Type::STRING: return Json(std::string(e.get_string().value_unsafe()));
    case Type::BOOL: return Json(e.get_bool().value_unsafe());
    case Type::NULL_VALUE: return Json(nullptr);
  }
  return Json(nullptr);
}

}  // namespace

std::string bridge_script_for(const Url& frontend) {
  std::string origin = frontend.scheme + "://" + frontend.host;
  if (frontend.port != -1) origin += ":" + std::to_string(frontend.port);
  return "if (location.origin === " + Json(origin).dump() + ") " + BRIDGE_SCRIPT;
}

Result<Json> parse_call_args(std::string_view body) {
  // JSON text never holds a raw NUL, and the parser would take one for the end of the body
  // and ignore whatever follows.
  if (body.find('\0') != std::string_view::npos) return fail("invalid request body: expected JSON");
  if (nests_deeper_than(body, MAX_ARGS_DEPTH))
    return fail("invalid request body: nested deeper than " + std::to_string(MAX_ARGS_DEPTH) + " levels");
  // simdjson reads a large body many times faster; what it refuses (a byte-order mark, an
  // integer beyond 64 bits) goes to the reference parser, whose verdict stands.
  simdjson::dom::parser fast;
  if (body.empty()) return fail("invalid request body: expected JSON");
  if (auto doc = fast.parse(body.data(), body.size()); !doc.error()) return from_simdjson(doc.value_unsafe());
  Json args = Json::parse(body, nullptr, false);
  if (args.is_discarded()) return fail("invalid request body: expected JSON");
  return args;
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
         Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) +
         "); } catch (_) {} for (let i = 0; i < w.frames.length; i++) deliver(w.frames[i]); })(window)";
}

}  // namespace tessel
