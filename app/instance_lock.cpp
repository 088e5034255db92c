#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "product/identity.hpp"
#include "shell/os/files.hpp"

namespace tessel {

Result<InstanceLock> hold_instance_lock(const std::filesystem::path& root) {
  // Nothing is written into a data root unfit to trust (another user's, or writable by others):
  // start-up refuses it next, with the reason.
  std::error_code ec;
  if (std::filesystem::exists(root, ec) && untrusted_because(root, TrustCheck::OwnerAndWriters))
    return InstanceLock{Fd()};
  if (auto st = create_private_dirs(root); !st) return fail(st.error());
  const auto path = root / "instance.lock";
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return fail("cannot open " + path.string() + ": " + os_error(errno));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      return fail(std::string(PRODUCT_NAME) + " is already running for this user (it holds " + path.string() +
                  "); quit it first, or use the window it shows");
    return fail("cannot lock " + path.string() + ": " + os_error(errno));
  }
  return InstanceLock{std::move(fd)};
}

}  // namespace tessel
