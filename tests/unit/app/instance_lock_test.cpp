/*
 * Tests hold_instance_lock. The lock file is created readable and writable by the owner only, a
 * second holder gets an error naming the lock path, and releasing the descriptor frees the lock. A
 * world-writable root is accepted, but no lock file is made in it.
 */
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/instance_lock.hpp"
#include "login_test_home.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLock, OneHolderAtATimeAndNothingInARootUnfitToTrust) {
  testing::ScopedHome home;
  const fs::path root = home.root() / "data";
  auto first = hold_instance_lock(root);
  ASSERT_TRUE(first) << first.error();
  // Masked with perms::all so that only the permission bits are compared.
  EXPECT_EQ(fs::status(root / "instance.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto second = hold_instance_lock(root);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Carrowby Tessel is already running for this user (it holds " +
                                (root / "instance.lock").string() + "); quit it first, or use the window it shows");
  // Let go of, however the holder ended: the next one gets it.
  first->fd.reset();
  EXPECT_TRUE(hold_instance_lock(root));

  const fs::path open_to_all = home.root() / "open";
  fs::create_directory(open_to_all);
  ::chmod(open_to_all.c_str(), 0777);
  EXPECT_TRUE(hold_instance_lock(open_to_all));
  EXPECT_FALSE(fs::exists(open_to_all / "instance.lock"));
}

}  // namespace
}  // namespace tessel
