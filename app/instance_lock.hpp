#pragma once
// One running instance per user. The session bus gives it where there is one (the shell asks
// the first instance to show itself); this lock in the data root gives it everywhere.
#include <filesystem>

#include "shell/base/fd.hpp"
#include "shell/base/result.hpp"

namespace tessel {

// Held for the life of the process; the system lets go of it however the process ends.
struct InstanceLock {
  Fd fd;
};

// `root` / "instance.lock", locked; the error tells the user another copy runs. Nothing is
// locked in a root that start-up will refuse anyway.
Result<InstanceLock> hold_instance_lock(const std::filesystem::path& root);

}  // namespace tessel
