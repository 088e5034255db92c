#pragma once
// Reading a module operation's arguments, for the core's operations: member by member, each
// wrong one the call's error in the words of every other argument error.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/page_protocol.hpp"
#include "shell/core/shell.hpp"

namespace tessel::detail {

inline Json position_json(Position p) { return Json{{"x", p.x}, {"y", p.y}}; }

// A whole number of at least 0, however the parser typed it.
inline bool whole(const Json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

// A call's arguments, read member by member; the first wrong one is the call's error.
class Args {
 public:
  explicit Args(const Invoke& call) : call_(call) {}

  std::unexpected<std::string> invalid(const std::string& why) const { return invalid_args(call_, why); }

  const Json* member(const char* key) const {
    if (!call_.args.is_object()) return nullptr;
    auto it = call_.args.find(key);
    return it == call_.args.end() || it->is_null() ? nullptr : &*it;
  }
  Result<std::string> text(const char* key) const {
    const Json* v = member(key);
    if (!v || !v->is_string()) return fail(std::string("expected the text member `") + key + "`");
    return v->get<std::string>();
  }
  Result<std::optional<std::string>> optional_text(const char* key) const {
    const Json* v = member(key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return fail(std::string("expected the member `") + key + "` to be a text, when given");
    return std::optional<std::string>(v->get<std::string>());
  }
  Result<std::vector<std::string>> texts(const char* key) const {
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
  Result<std::uint64_t> count(const char* key) const {
    const Json* v = member(key);
    if (!v || !whole(*v)) return fail(std::string("expected the whole number member `") + key + "`");
    return v->get<std::uint64_t>();
  }
  Result<bool> flag(const char* key) const {
    const Json* v = member(key);
    if (!v || !v->is_boolean()) return fail(std::string("expected the true or false member `") + key + "`");
    return v->get<bool>();
  }
  Result<double> number(const char* key) const {
    const Json* v = member(key);
    if (!v || !v->is_number()) return fail(std::string("expected the number member `") + key + "`");
    return v->get<double>();
  }
  Result<std::vector<std::uint8_t>> bytes(const char* key) const {
    const Json* v = member(key);
    auto wrong = [&] { return fail(std::string("expected the member `") + key + "` to be a list of bytes (0 to 255)"); };
    if (!v || !v->is_array()) return wrong();
    std::vector<std::uint8_t> out;
    out.reserve(v->size());
    for (const Json& item : *v) {
      if (!whole(item) || item.get<std::uint64_t>() > 255) return wrong();
      out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return out;
  }

 private:
  const Invoke& call_;
};

#define TRY_ARG(var, expr)                          \
  auto var = (expr);                                \
  if (!var) return args.invalid(var.error())

// The window an operation is about: the one named by the member `key`, else the calling page's
// own. A `key` that is no text is an argument error; a window that is not there, its own error.
inline Result<Window> target_window(Core& core, const Args& args, const Invoke& call, const char* key = "label") {
  auto label = args.optional_text(key);
  if (!label) return fail(args.invalid(label.error()).error());
  const std::string& name = label->value_or(call.window_label);
  auto window = core.windows.find(name);
  if (!window) return fail("window `" + name + "` not found");
  return *window;
}

}  // namespace tessel::detail
