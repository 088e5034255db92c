/*
 * Serves the application's own two commands, open_login and clear_login: each one's "platform"
 * text argument is read and checked, handed to the matching operation, and the operation's Status
 * becomes the reply. run_command takes the operations as a parameter, so another set can stand in
 * for them, while handle_command binds the real ones once in a static. Any other command name gets
 * nullopt rather than an error.
 */
#include "app/commands.hpp"

#include "login/clear.hpp"
#include "login/open_login.hpp"

namespace tessel {
namespace {

// Success becomes a JSON null reply; a failure passes its error text through unchanged.
InvokeResult reply(const Status& st) {
  if (!st) return std::unexpected(st.error());
  return Json(nullptr);
}

}  // namespace

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unsupported value";
  }
}

Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key) {
  auto frame = [&](const std::string& detail) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail);
  };
  // A non-object has no key to blame, so the message names only the command. For example, null
  // args to open_login give "invalid args for command `open_login`: invalid type: null, expected a
  // map".
  if (!args.is_object())
    return fail("invalid args for command `" + std::string(command) + "`: invalid type: " + describe_json(args) +
                ", expected a map");
  auto it = args.find(key);
  if (it == args.end()) return frame("command " + std::string(command) + " missing required key " + std::string(key));
  if (!it->is_string()) return frame("invalid type: " + describe_json(*it) + ", expected a string");
  return it->get<std::string>();
}

std::optional<InvokeResult> run_command(const CommandOperations& ops, const AppHandle& app, const Invoke& call) {
  if (call.command == "open_login") {
    auto platform = string_arg(call.args, call.command, "platform");
    if (!platform) return std::unexpected(platform.error());
    return reply(ops.open_login(app, std::move(*platform)));
  }
  if (call.command == "clear_login") {
    auto platform = string_arg(call.args, call.command, "platform");
    if (!platform) return std::unexpected(platform.error());
    return reply(ops.clear_login(*platform));
  }
  return std::nullopt;
}

std::optional<InvokeResult> handle_command(const AppHandle& app, const Invoke& call) {
  // Built on the first call only. The lambda is needed because open_login's third parameter,
  // Sleep, has a default that a two-argument std::function cannot supply.
  static const CommandOperations real{
      .open_login = [](const AppHandle& app, std::string platform) { return open_login(app, std::move(platform)); },
      .clear_login = clear_login,
  };
  return run_command(real, app, call);
}

}  // namespace tessel
