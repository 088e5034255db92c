#pragma once
#include <span>
#include <string_view>

#include "shell/core/access.hpp"

namespace tessel {

struct ModuleOperations {
  std::string_view module;
  std::span<const std::string_view> operations;
};

// The default operation set of each built-in module: what the main window's pages may use.
std::span<const ModuleOperations> granted_module_operations();

// One local grant for the window "main" per granted operation; nothing denied, no scopes,
// no permissions declared for the application's own commands.
Result<AccessRules> build_access_rules();

}  // namespace tessel
