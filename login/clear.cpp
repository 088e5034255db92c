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
  const auto path = cookies_dir() / (*site)->cookie_file;
  // Anything that stops the lookup (no file, no folder, a dangling link) means nothing to clear.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  if (::unlink(path.c_str()) != 0) return fail(os_error(errno));
  return {};
}

}  // namespace tessel
