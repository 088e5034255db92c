#pragma once
// What every module's operations share: one reader of a call's arguments, whose first wrong
// member is the call's error in the words of every other argument error, the window an
// operation is about, a page's resources by id, and the shapes of sizes and positions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/shell.hpp"

namespace tessel {

// A whole number of at least 0, however the parser typed it.
bool whole(const Json& v);

// A call's arguments, read member by member.
class Args {
 public:
  explicit Args(const Invoke& call) : Args(call, call.args) {}
  // The members of `object`, an object inside the arguments, read in the call's name.
  Args(const Invoke& call, const Json& object) : call_(call), object_(object) {}

  const Invoke& call() const { return call_; }
  // "invalid args for `<key>`: <why>".
  std::unexpected<std::string> invalid(const std::string& why) const;

  // None for a member left out or null.
  const Json* member(const char* key) const;
  // The member as given; null when left out.
  Json value(const char* key) const;
  Result<std::string> text(const char* key) const;
  Result<std::optional<std::string>> optional_text(const char* key) const;
  Result<std::vector<std::string>> texts(const char* key) const;
  Result<std::uint64_t> count(const char* key) const;
  Result<std::int64_t> integer(const char* key) const;
  Result<bool> flag(const char* key) const;
  Result<bool> optional_flag(const char* key, bool fallback) const;
  Result<double> number(const char* key) const;
  Result<std::vector<std::uint8_t>> bytes(const char* key) const;

 private:
  const Invoke& call_;
  const Json& object_;
};

// One argument into `var`: a wrong one is the call's argument error. Needs `args` in scope.
#define TRY_ARG(var, expr) \
  auto var = (expr);       \
  if (!var) return args.invalid(var.error())

// One step into `var`: its error, as it is, is the operation's.
#define TRY(var, expr) \
  auto var = (expr);   \
  if (!var) return std::unexpected(var.error())

// The window an operation is about: the one named by the member `key`, else the calling page's
// own. A `key` that is no text is an argument error; a window that is not there, its own error.
Result<Window> target_window(const ModuleHost& host, const Args& args, const Invoke& call, const char* key = "label");

// An operation that replies with what the platform reports of the window the call names.
template <InvokeResult (*reply)(const WindowFacts&)>
InvokeResult from_facts(const ModuleHost& host, const Invoke& call) {
  TRY(window, target_window(host, Args(call), call));
  TRY(facts, host.backend.window_facts(*window));
  return reply(*facts);
}

// An operation that has the platform toggle something of the window the call names.
template <Status (Backend::*action)(const Window&)>
InvokeResult toggle(const ModuleHost& host, const Invoke& call) {
  TRY(window, target_window(host, Args(call), call));
  if (auto st = (host.backend.*action)(*window); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

// The calling page's resource of type T with the id `id`; none for an id no resource has.
template <class T>
std::shared_ptr<T> page_resource(const ModuleHost& host, const Invoke& call, std::uint64_t id) {
  if (id > UINT32_MAX) return nullptr;
  return host.resources.get<T>(call.webview_label, static_cast<std::uint32_t>(id));
}

inline Json size_json(Size size) { return Json{{"width", size.width}, {"height", size.height}}; }
inline Json position_json(Position p) { return Json{{"x", p.x}, {"y", p.y}}; }

}  // namespace tessel
