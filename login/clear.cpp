#include "login/clear.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "login/netscape.hpp"
#include "login/sites.hpp"

namespace tessel {

Status clear_login(std::string_view platform) {
  auto site = find_login_site(platform);
  if (!site) return fail(site.error());
  auto dir = open_cookies_dir(cookies_dir());
  if (!dir) {
    // A link or another user's folder is refused; anything else that stops the lookup (no
    // folder, one that cannot be searched, a file in its place) means nothing to clear.
    if (dir.error() == ELOOP || dir.error() == EPERM) return fail(os_error(dir.error()));
    return {};
  }
  const std::string name((*site)->cookie_file);
  // The lookup follows links, so a dangling link counts as no file.
  struct stat st;
  if (::fstatat(dir->get(), name.c_str(), &st, 0) != 0) return {};
  if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return fail(os_error(errno));
  return {};
}

}  // namespace tessel
