/*
 * Tests how user_dirs_entry reads a user-dirs text. The entry value has "$HOME" replaced by the
 * given home, indented lines are accepted, and a relative value or an absent key gives nullopt.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "shell/os/os.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(UserFolders, UserDirsEntriesAndTheBaseDirectories) {
  const char* text =
      "# written by xdg-user-dirs-update\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Down loads\"\n"
      "  XDG_MUSIC_DIR=\"/srv/music\"\n"
      "XDG_VIDEOS_DIR=\"relative/videos\"\n"
      "XDG_PICTURES_DIR=\"$HOME/old\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Pictures/\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME\"\n";
  const fs::path home = "/home/u";
  EXPECT_EQ(user_dirs_entry(text, "XDG_DOWNLOAD_DIR", home), fs::path("/home/u/Down loads"));
  EXPECT_EQ(user_dirs_entry(text, "XDG_MUSIC_DIR", home), fs::path("/srv/music"));
  EXPECT_EQ(user_dirs_entry(text, "XDG_VIDEOS_DIR", home), std::nullopt);
  // When a key appears twice, the later entry wins.
  EXPECT_EQ(user_dirs_entry(text, "XDG_PICTURES_DIR", home), fs::path("/home/u/Pictures/"));
  // A value of just "$HOME" yields the home path with a trailing slash.
  EXPECT_EQ(user_dirs_entry(text, "XDG_DOCUMENTS_DIR", home), fs::path("/home/u/"));
  EXPECT_EQ(user_dirs_entry(text, "XDG_DESKTOP_DIR", home), std::nullopt);
}

}  // namespace
}  // namespace tessel
