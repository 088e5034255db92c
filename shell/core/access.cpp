/*
 * Decides whether a caller may invoke a keyed operation by checking the key's deny list first,
 * then its grant list. A grant applies when any of its window or web-view label patterns matches
 * the caller. It also needs, for a local grant, the page to be the app's own, or for a remote
 * grant, its pattern to match the origin. Label patterns are checked by parse and matched by a
 * recursive byte glob.
 */
#include "shell/core/access.hpp"

namespace tessel {
namespace {

// Classic glob over bytes; `p` and `s` are the rest of pattern and subject.
bool glob(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    char c = p.front();
    // A '*' tries every split of the rest of the subject, starting with the empty one.
    if (c == '*') {
      p.remove_prefix(1);
      for (std::size_t i = 0; i <= s.size(); ++i)
        if (glob(p, s.substr(i))) return true;
      return false;
    }
    if (s.empty()) return false;
    if (c == '[') {
      // The search starts two past '[', as parse does, so in "[]a]" the first ']' is a member and
      // the set is "]a".
      auto close = p.find(']', 2);
      auto set = p.substr(1, close - 1);
      bool negate = !set.empty() && set.front() == '!';
      if (negate) set.remove_prefix(1);
      bool hit = false;
      for (std::size_t i = 0; i < set.size(); ++i) {
        // A '-' between two members makes a range, while a leading or trailing '-' is a member
        // itself.
        if (i + 2 < set.size() && set[i + 1] == '-') {
          hit |= s.front() >= set[i] && s.front() <= set[i + 2];
          i += 2;
        } else {
          hit |= s.front() == set[i];
        }
      }
      // Fails when a plain class misses or a negated one hits.
      if (hit == negate) return false;
      p.remove_prefix(close + 1);
    } else {
      if (c != '?' && c != s.front()) return false;
      p.remove_prefix(1);
    }
    s.remove_prefix(1);
  }
  return s.empty();
}

bool matches(const Grant& g, const Caller& caller, bool local) {
  bool label = false;
  for (const auto& w : g.windows) label |= w.matches(caller.window_label);
  for (const auto& v : g.webviews) label |= v.matches(caller.webview_label);
  if (!label) return false;
  // A local grant opens nothing to other pages, however well the labels match.
  if (g.local) return local;
  // Remote grants would name a URL pattern; with no origin there is nothing to match.
  return caller.origin && g.remote_pattern && g.remote_pattern->matches(caller.origin->str());
}

std::vector<const Grant*> matching(const std::vector<Grant>* grants, const Caller& caller, bool local) {
  std::vector<const Grant*> out;
  if (grants)
    for (const auto& g : *grants)
      if (matches(g, caller, local)) out.push_back(&g);
  return out;
}

// The maps' std::less<> lets find take the string_view key as it is.
template <class Map>
const std::vector<Grant>* lookup(const Map& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ']') return fail("unmatched ] in pattern `" + std::string(text) + "`");
    if (text[i] == '[') {
      auto close = text.find(']', i + 2);
      if (close == std::string_view::npos) return fail("unterminated [ in pattern `" + std::string(text) + "`");
      i = close;
    }
  }
  GlobPattern p;
  p.text_ = text;
  return p;
}

bool GlobPattern::matches(std::string_view label) const { return glob(text_, label); }

std::string module_key(std::string_view module, std::string_view operation) {
  // For example, module "fs" and operation "read" give "plugin:fs|read".
  return std::string(MODULE_PREFIX) + std::string(module) + "|" + std::string(operation);
}

bool is_local_page(const Url& frontend, const Caller& caller) {
  return caller.from_own_server && caller.origin && caller.origin->same_origin(frontend);
}

Result<std::vector<const Grant*>> decide_access(const AccessRules& rules, const Url& frontend, std::string_view key,
                                                const Caller& caller) {
  auto refused = [&] { return fail("Command " + std::string(key) + " not allowed by ACL"); };
  bool local = is_local_page(frontend, caller);
  // Any matching deny refuses the call, whatever the grants say.
  if (!matching(lookup(rules.denied, key), caller, local).empty()) return refused();
  auto granted = matching(lookup(rules.granted, key), caller, local);
  if (!granted.empty()) return granted;
  // The application's own commands are open to its own pages in any window unless it
  // declares permissions for them; every other case needs a grant.
  if (!is_module_operation(key) && !rules.app_permissions && local) return granted;
  // A module key with no matching grant ends here, and so does an app command from a page that is
  // not local.
  return refused();
}

}  // namespace tessel
