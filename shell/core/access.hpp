#pragma once
// Which pages may call which native operation: the rule table the shell consults before
// dispatch, and the decision itself.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"
#include "shell/base/url.hpp"

namespace tessel {

// A window or web-view label pattern: '*' any run, '?' one character, '[...]' a class.
class GlobPattern {
 public:
  static Result<GlobPattern> parse(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Module operations are keyed "plugin:<module>|<operation>"; application commands by name.
inline constexpr std::string_view MODULE_PREFIX = "plugin:";
inline bool is_module_operation(std::string_view key) { return key.starts_with(MODULE_PREFIX); }
std::string module_key(std::string_view module, std::string_view operation);

struct Grant {
  bool local = true;  // local pages; otherwise pages matching `remote_pattern`
  std::optional<GlobPattern> remote_pattern;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::string> scope;
};

struct AccessRules {
  std::map<std::string, std::vector<Grant>, std::less<>> granted;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::string, std::vector<std::string>, std::less<>> command_scopes;
  std::map<std::string, std::vector<std::string>, std::less<>> module_scopes;
  bool app_permissions = false;  // whether the application's own commands are in the table
};

// Who is calling: the calling frame's origin as the engine established it, never anything
// the page says about itself; none when the engine gave no usable origin.
struct Caller {
  std::optional<Url> origin;
  std::string window_label;
  std::string webview_label;
  // Whether the calling web view shows a page that the application's own server served, as
  // checked when the page was committed. Whatever else answers at the front-end address (a
  // program that took the port) serves pages of the same origin, which must get nothing.
  bool from_own_server = false;
};

// Pages the application serves itself: the front-end origin (and the shell's built-in page
// scheme, which this shell does not have), served by its own server.
bool is_local_page(const Url& frontend, const Caller& caller);

// The grants that let the call through, or the rejection text.
Result<std::vector<const Grant*>> decide_access(const AccessRules& rules, const Url& frontend, std::string_view key,
                                                const Caller& caller);

}  // namespace tessel
