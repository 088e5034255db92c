#pragma once
#include <string_view>

#include "shell/shell.hpp"

namespace tessel {

// How the argument reader names a JSON value it did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json(const Json& value);

// The text member `key` of a command's argument object, or the rejection for it.
Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key);

// The application's own commands, `open_login` and `clear_login`; declines every other name.
std::optional<InvokeResult> handle_command(const AppHandle& app, const Invoke& call);

}  // namespace tessel
