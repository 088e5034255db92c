/*
 * Checks that clear_login accepts only an exact site key and then deletes just that site's cookie
 * file under a temporary HOME. It also checks that a missing file, or a link to nowhere, counts as
 * success and creates nothing. Any other failure returns the system's error text and leaves the
 * entry in place.
 */
#include <string>

#include <gtest/gtest.h>

#include "login/clear.hpp"
#include "login_test_home.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedHome;
using testing::write_file;

TEST(ClearLogin, UnknownKeysTouchNothing) {
  ScopedHome home;
  write_file(home.cookies() / "facebook.txt", "kept");
  // Case changes, surrounding spaces, the empty key, an unlisted site, the file name itself and a
  // relative path are all refused by the key lookup before anything on disk is touched.
  for (std::string key : {"Facebook", " facebook", "facebook ", "", "twitter", "facebook.txt", "../cookies"}) {
    SCOPED_TRACE("key \"" + key + "\"");
    auto st = clear_login(key);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "Unknown platform");
  }
  EXPECT_TRUE(fs::exists(home.cookies() / "facebook.txt"));
}

TEST(ClearLogin, NoFileIsSuccessAndCreatesNothing) {
  ScopedHome home;
  EXPECT_TRUE(clear_login("tiktok"));
  // Nothing to delete must not build the folder chain; the check is on the topmost folder the
  // cookie path would need.
  EXPECT_FALSE(fs::exists(home.root() / "Library"));
}

TEST(ClearLogin, DanglingLinkCountsAsNoFile) {
  ScopedHome home;
  fs::create_directories(home.cookies());
  fs::create_symlink(home.root() / "gone", home.cookies() / "x.txt");
  EXPECT_TRUE(clear_login("x"));
  // The link stays in place: a link whose target is gone is reported as success and is not
  // removed.
  EXPECT_TRUE(fs::is_symlink(home.cookies() / "x.txt"));
}

TEST(ClearLogin, RemovesOnlyTheSitesFileThenSucceedsAgain) {
  ScopedHome home;
  write_file(home.cookies() / "instagram.txt", "# Netscape HTTP Cookie File\n");
  write_file(home.cookies() / "tiktok.txt", "# Netscape HTTP Cookie File\n");
  ASSERT_TRUE(clear_login("instagram"));
  EXPECT_FALSE(fs::exists(home.cookies() / "instagram.txt"));
  EXPECT_TRUE(fs::exists(home.cookies() / "tiktok.txt"));
  EXPECT_TRUE(fs::is_directory(home.cookies()));
  EXPECT_TRUE(clear_login("instagram"));
}

TEST(ClearLogin, FolderAtThePathFailsWithTheSystemsMessageAndStays) {
  ScopedHome home;
  fs::create_directories(home.cookies() / "x.txt");
  auto st = clear_login("x");
  ASSERT_FALSE(st);
  // Errors carry the system's message followed by its errno number in the form "(os error N)".
  EXPECT_EQ(st.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(home.cookies() / "x.txt"));
}

}  // namespace
}  // namespace tessel
