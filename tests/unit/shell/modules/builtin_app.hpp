#pragma once
// A core with the built-in modules over a fake backend of type B, and the windows "main" and
// "login-x".
#include <optional>
#include <string>

#include "fake_backend.hpp"
#include "shell/modules/modules.hpp"

namespace tessel::testing {

template <class B>
struct BuiltinApp {
  BuiltinApp() {
    auto b = std::make_unique<B>();
    backend = b.get();
    backend->core = core.get();
    core->backend = std::move(b);
    core->install(builtin_modules());
    (void)core->windows.reserve("main");
    (void)core->windows.reserve("login-x");
  }
  // The operation as the page of `view` calls it, past the access check; nothing for one that
  // no module has.
  std::optional<InvokeResult> operation(const std::string& module, const std::string& op, Json args,
                                        const std::string& view) {
    return detail::module_operation(core, {module_key(module, op), std::move(args), view, view});
  }
  std::shared_ptr<detail::Core> core = std::make_shared<detail::Core>();
  B* backend;
};

}  // namespace tessel::testing
