#pragma once
#include <functional>
#include <string_view>

#include "shell/core/shell.hpp"

namespace tessel {

// How the argument reader names a JSON value it did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json(const Json& value);

// The text member `key` of a command's argument object, or the rejection for it.
Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key);

// The operations behind the two commands. The real ones are open_login and clear_login;
// the fuzzer puts recorders in their place to see which calls get through the checks.
struct CommandOperations {
  std::function<Status(const AppHandle&, std::string platform)> open_login;
  std::function<Status(std::string_view platform)> clear_login;
};

// `open_login` and `clear_login` over `ops`; declines every other name.
std::optional<InvokeResult> run_command(const CommandOperations& ops, const AppHandle& app, const Invoke& call);

// The application's own commands over the real operations.
std::optional<InvokeResult> handle_command(const AppHandle& app, const Invoke& call);

}  // namespace tessel
