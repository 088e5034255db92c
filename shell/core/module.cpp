/*
 * Looks up an operation key of the form "plugin:<module>|<operation>" in one module and returns
 * that operation's handler.
 */
#include "shell/core/module.hpp"

#include "shell/core/access.hpp"

namespace tessel {

OperationHandler find_operation(const Module& module, std::string_view key) {
  if (!is_module_operation(key)) return nullptr;
  key.remove_prefix(MODULE_PREFIX.size());
  // The '|' must follow right after the name, so module "a" never matches "ab|x".
  if (!key.starts_with(module.name) || key.substr(module.name.size(), 1) != "|") return nullptr;
  key.remove_prefix(module.name.size() + 1);
  for (const Operation& op : module.operations)
    if (op.name == key) return op.run;
  return nullptr;
}

}  // namespace tessel
