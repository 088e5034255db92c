/*
 * Defines the shared argument reader declared in its header. Each typed getter goes through
 * member, which treats a non-object argument, a missing key and a null member alike as absent,
 * then checks the JSON type and returns either the value or a bare reason. The reason names only
 * the member, never the command; callers make it the call's error through invalid, mostly via
 * TRY_ARG. target_window builds on optional_text to pick the named window or else the caller's
 * own.
 */
#include "shell/modules/operation.hpp"

namespace tessel {

// A non-negative value the parser typed as signed still passes, so 5 parsed as int64 is accepted,
// while -1 and 2.0 are not.
bool whole(const Json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

// Prefixes the reason with the call's command name, as in "invalid args for `resize`: expected the
// text member `label`".
std::unexpected<std::string> Args::invalid(const std::string& why) const {
  return std::unexpected("invalid args for `" + call_.command + "`: " + why);
}

// A null member counts as left out, so optional getters fall back for {"label": null}; the pointer
// is valid only while object_ lives.
const Json* Args::member(const char* key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() || it->is_null() ? nullptr : &*it;
}

Json Args::value(const char* key) const {
  const Json* v = member(key);
  return v ? *v : Json();
}

Result<std::string> Args::text(const char* key) const {
  const Json* v = member(key);
  if (!v || !v->is_string()) return fail(std::string("expected the text member `") + key + "`");
  return v->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(const char* key) const {
  const Json* v = member(key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return fail(std::string("expected the member `") + key + "` to be a text, when given");
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::vector<std::string>> Args::texts(const char* key) const {
  const Json* v = member(key);
  auto wrong = [&] { return fail(std::string("expected the member `") + key + "` to be a list of texts"); };
  if (!v || !v->is_array()) return wrong();
  std::vector<std::string> out;
  for (const Json& item : *v) {
    if (!item.is_string()) return wrong();
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::uint64_t> Args::count(const char* key) const {
  const Json* v = member(key);
  if (!v || !whole(*v)) return fail(std::string("expected the whole number member `") + key + "`");
  return v->get<std::uint64_t>();
}

// Unlike count this accepts negatives, but rejects a float even when it is whole, such as 3.0.
Result<std::int64_t> Args::integer(const char* key) const {
  const Json* v = member(key);
  if (!v || !v->is_number_integer()) return fail(std::string("expected the integer member `") + key + "`");
  return v->get<std::int64_t>();
}

Result<bool> Args::flag(const char* key) const {
  const Json* v = member(key);
  if (!v || !v->is_boolean()) return fail(std::string("expected the true or false member `") + key + "`");
  return v->get<bool>();
}

// Only absence or null yields the fallback; a present non-boolean is an error, not a silent
// default.
Result<bool> Args::optional_flag(const char* key, bool fallback) const {
  const Json* v = member(key);
  if (!v) return fallback;
  if (!v->is_boolean()) return fail(std::string("expected the member `") + key + "` to be true or false, when given");
  return v->get<bool>();
}

Result<double> Args::number(const char* key) const {
  const Json* v = member(key);
  if (!v || !v->is_number()) return fail(std::string("expected the number member `") + key + "`");
  return v->get<double>();
}

Result<std::vector<std::uint8_t>> Args::bytes(const char* key) const {
  const Json* v = member(key);
  auto wrong = [&] { return fail(std::string("expected the member `") + key + "` to be a list of bytes (0 to 255)"); };
  if (!v || !v->is_array()) return wrong();
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const Json& item : *v) {
    // whole runs first, so get<std::uint64_t> never sees a negative; one bad item such as 256 or
    // 1.5 fails the whole list.
    if (!whole(item) || item.get<std::uint64_t>() > 255) return wrong();
    out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  }
  return out;
}

// A non-text label is wrapped by invalid and unwrapped again so it reads like any argument error;
// a missing window has no such prefix. With no label, a page in window "main" gets "main".
Result<Window> target_window(const ModuleHost& host, const Args& args, const Invoke& call, const char* key) {
  auto label = args.optional_text(key);
  if (!label) return fail(args.invalid(label.error()).error());
  const std::string& name = label->value_or(call.window_label);
  auto window = host.windows.find(name);
  if (!window) return fail("window `" + name + "` not found");
  return *window;
}

}  // namespace tessel
