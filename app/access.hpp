#pragma once
#include "shell/core/access.hpp"

namespace tessel {

// One local grant for the window "main" and the windows its pages open ("window-<n>") per
// operation of the built-in modules; nothing denied,
// no scopes, no permissions declared for the application's own commands.
Result<AccessRules> build_access_rules();

}  // namespace tessel
