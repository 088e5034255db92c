/*
 * Tests the download helpers: where the downloads folder is and how it is created, how an
 * arbitrary offered name becomes a local file name, how a taken name is numbered, and how a
 * finished file leaves its part folder. The filesystem tests work inside a TempDir. The folder
 * tests point HOME and XDG_CONFIG_HOME at that TempDir through ScopedEnv. The moving and saving
 * tests check that nothing already at a name is overwritten, and that no link is followed.
 */
#include "shell/os/downloads.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "server_fixtures.hpp"
#include "shell/base/text.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// These helpers read or write a whole file in one call and report no failure of their own, so the
// assertions on the contents are what catch a failed write or read.
void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
std::string read(const fs::path& file) {
  std::stringstream s;
  s << std::ifstream(file).rdbuf();
  return s.str();
}

TEST(Downloads, FolderIsTheDesktopsOrHomeDownloadsNeverHomeItself) {
  const fs::path home = "/home/u";
  struct Case {
    std::optional<fs::path> configured;
    fs::path expected;
  };
  // A configured absolute folder is used as given, with a trailing slash dropped. No value, the
  // home folder itself (with or without its slash), the root, or a relative path all fall back to
  // Downloads under home.
  const Case cases[] = {
      {fs::path("/home/u/Téléchargements"), "/home/u/Téléchargements"},
      {fs::path("/srv/drop/"), "/srv/drop"},
      {std::nullopt, "/home/u/Downloads"},
      {fs::path("/home/u/"), "/home/u/Downloads"},  // XDG_DOWNLOAD_DIR="$HOME": turned off
      {fs::path("/home/u"), "/home/u/Downloads"},
      {fs::path("/"), "/home/u/Downloads"},
      {fs::path("relative"), "/home/u/Downloads"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_folder_for(c.configured, home), c.expected) << c.configured.value_or("(none)");
}

TEST(Downloads, FolderIsMadeWithTheModeAskedFor) {
  TempDir root;
  ScopedEnv home{"HOME", root.path().string()};
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  // With no XDG_CONFIG_HOME and no user-dirs file, the folder is Downloads under HOME, created
  // with exactly the mode asked for. The mask 07777 keeps the permission, setuid, setgid and
  // sticky bits and drops the file type.
  auto made = download_folder(0750);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, root / "Downloads");
  struct stat st {};
  ASSERT_EQ(::stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  fs::create_directories(root / ".config");
  // Once .config/user-dirs.dirs names a folder, $HOME in it stands for HOME, and both missing
  // levels, in and Dl, are created.
  write(root / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/in/Dl\"\n");
  made = download_folder(0755);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, root / "in/Dl");
  EXPECT_TRUE(fs::is_directory(root / "in/Dl"));

  write(root / "file", "");
  write(root / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/file/x\"\n");
  // The configured path runs through a regular file, so it cannot be created, and the call returns
  // an error instead of falling back to Downloads.
  EXPECT_FALSE(download_folder(0755));
}

TEST(Downloads, SafeNames) {
  // Slashes, backslashes and control characters become underscores, leading dots and surrounding
  // spaces are dropped, and a name left empty becomes "download". Valid multi-byte UTF-8 is kept,
  // while an invalid byte becomes one underscore. For example, "../../etc/passwd" turns into
  // ".._.._etc_passwd" and then loses its leading dots.
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"..", "download"},
      {"", "download"},
      {"  spaced name.txt  ", "spaced name.txt"},
      {"tab\there\n.txt", "tab_here_.txt"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"bad\xff.txt", "bad_.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;

  // The 307-byte name is cut to at most 200 bytes from its stem, so the ".tar.gz" ending survives
  // whole.
  const std::string long_name = std::string(300, 'x') + ".tar.gz";
  const std::string cut = safe_file_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with("x.tar.gz")) << cut;
  // Cut on a character's boundary, never through one.
  std::string accents;
  // 150 two-byte characters make 300 bytes, so any cut that leaves valid UTF-8 has to fall between
  // the two bytes of no character.
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
  EXPECT_TRUE(valid_utf8(safe_file_name(accents)));
}

TEST(Downloads, NumberedNames) {
  // The number goes before the last extension, or before ".tar.gz" and ".TAR.xz" as a whole. Other
  // double endings such as "x.zip.part" and "a.b.c" are split at the last dot. Number 0 leaves the
  // name unchanged.
  const std::tuple<std::string, unsigned, std::string> cases[] = {
      {"report.pdf", 0, "report.pdf"},       {"report.pdf", 1, "report (1).pdf"},   {"README", 2, "README (2)"},
      {"data.tar.gz", 3, "data (3).tar.gz"}, {"photo.JPEG", 1, "photo (1).JPEG"},   {"a.b.c", 1, "a.b (1).c"},
      {"x.zip.part", 1, "x.zip (1).part"},   {"Data.TAR.xz", 1, "Data (1).TAR.xz"},
  };
  for (const auto& [name, n, out] : cases) EXPECT_EQ(numbered_name(name, n), out) << name << " " << n;
}

TEST(Downloads, NothingIsEverReplaced) {
  TempDir dir;
  write(dir / "x.zip", "the user's");
  write(dir / "a.part", "one");
  write(dir / "b.part", "two");
  write(dir / "c.part", "three");
  // Each takes the first name free when it moves; c finds the one it was about to take gone.
  auto a = move_to_free_name(dir / "a.part", dir.path(), "x.zip");
  auto b = move_to_free_name(dir / "b.part", dir.path(), "x.zip");
  write(dir / "x (3).zip", "another program's");
  // x (3).zip was written by hand after b moved, so c has to find it at the moment of its own move
  // and skip to x (4).zip.
  auto c = move_to_free_name(dir / "c.part", dir.path(), "x.zip");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, dir / "x (1).zip");
  EXPECT_EQ(*b, dir / "x (2).zip");
  EXPECT_EQ(*c, dir / "x (4).zip");
  EXPECT_EQ(read(dir / "x.zip"), "the user's");
  EXPECT_EQ(read(*a), "one");
  EXPECT_EQ(read(*b), "two");
  EXPECT_EQ(read(dir / "x (3).zip"), "another program's");
  EXPECT_EQ(read(*c), "three");
  // The source is moved, not copied, so the .part file is gone afterwards.
  EXPECT_FALSE(fs::exists(dir / "a.part"));

  // A missing source gives an error and creates nothing at the target name.
  auto gone = move_to_free_name(dir / "missing.part", dir.path(), "y.zip");
  EXPECT_FALSE(gone);
  EXPECT_FALSE(fs::exists(dir / "y.zip"));
}

// Whatever is planted under a part folder's name, a link above all, is passed over, never
// entered; the engine's file is saved only when it is a plain file of the user's.
TEST(Downloads, PartFoldersAreNewAndOnlyTheirOwnFilesAreSaved) {
  // Before the part folder is made, a symlink to the user's file, a FIFO and an existing directory
  // take the first three candidate names, so even the directory is not reused, and x.zip (3).part
  // is created.
  TempDir dir;
  write(dir / "outside", "the user's");
  fs::create_symlink(dir / "outside", dir / "x.zip.part");
  ASSERT_EQ(::mkfifo((dir / "x.zip (1).part").c_str(), 0600), 0);
  fs::create_directory(dir / "x.zip (2).part");
  auto part = make_part_folder(dir.path(), "x.zip");
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(*part, dir / "x.zip (3).part");
  struct stat st {};
  // lstat is used so that a link at that name would show as a link and not as what it points to.
  ASSERT_EQ(::lstat(part->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  write(*part / "x.zip", "downloaded");
  // The extra file beside the download is neither saved nor left behind. After the save, the whole
  // part folder is gone, as symlink_status confirms without following any link.
  write(*part / "x.zip.wkdownload~", "the engine's");
  // x.zip is still free in dir, so the file keeps its name. It ends with mode 0640 as asked,
  // whatever mode write created it with.
  auto saved = save_from_part_folder(*part, "x.zip", dir.path(), 0640);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, dir / "x.zip");
  EXPECT_EQ(read(*saved), "downloaded");
  ASSERT_EQ(::lstat(saved->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(*part)));
  EXPECT_EQ(read(dir / "outside"), "the user's");

  // Not a plain file: refused, and nothing outside the part folder is touched or removed.
  for (const auto& plant : {"link", "fifo"}) {
    auto other = make_part_folder(dir.path(), "y.txt");
    ASSERT_TRUE(other);
    // Here y.txt inside the part folder is a link to the user's file or a FIFO. Saving has to
    // refuse both and create nothing at y.txt in dir, and remove_part_folder still has to delete
    // the folder without following the link.
    if (plant == std::string("link")) fs::create_symlink(dir / "outside", *other / "y.txt");
    else ASSERT_EQ(::mkfifo((*other / "y.txt").c_str(), 0600), 0);
    EXPECT_FALSE(save_from_part_folder(*other, "y.txt", dir.path(), 0666)) << plant;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "y.txt"))) << plant;
    remove_part_folder(*other);
    EXPECT_FALSE(fs::exists(fs::symlink_status(*other))) << plant;
  }
  // The user's file keeps its contents and is still a regular file, and the link at x.zip.part
  // stays where it was.
  EXPECT_EQ(read(dir / "outside"), "the user's");
  ASSERT_EQ(::lstat((dir / "outside").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(dir / "x.zip.part"));
}

}  // namespace
}  // namespace tessel
