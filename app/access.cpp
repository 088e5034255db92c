#include "app/access.hpp"

#include "shell/modules/modules.hpp"

namespace tessel {

// The built-in modules query, listen, and make menus, tray icons and images; none makes, moves,
// resizes, shows, hides or closes a window or web view: those stay with the native side (login
// windows open only through open_login). So the main window's pages may use every operation
// their tables have, and so may the same pages in the windows they open ("window-<n>", a label
// only the shell gives). A new operation there is granted here too, which the test that names
// every granted key brings to light.
Result<AccessRules> build_access_rules() {
  // Parsed once, here: a pattern that does not parse is a broken build.
  auto main = GlobPattern::parse("main");
  if (!main) return fail(main.error());
  auto opened = GlobPattern::parse("window-[0-9]*");
  if (!opened) return fail(opened.error());
  AccessRules rules;
  for (const Module& module : builtin_modules())
    for (const Operation& op : module.operations)
      rules.granted[module_key(module.name, op.name)].push_back(Grant{.local = true, .windows = {*main, *opened}});
  return rules;
}

}  // namespace tessel
