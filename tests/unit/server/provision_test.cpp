#include "server/provision.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>

#include "fake_backend.hpp"
#include "server/process.hpp"
#include "server_fixtures.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

class Provision : public ::testing::Test {
 public:
  TempDir root;
  // runtime_dir lies several levels under a home that does not exist yet, so provision has to
  // create every level, which the mode tests check one by one.
  ServerPaths paths{
      .exe_dir = root / "MacOS",
      .resource_dir = root / "Resources",
      .runtime_dir = root / "home/Library/Application Support/Carrowby Tessel/runtime/0.1.0",
  };
  fs::path tar_log = root / "tar.log";
  fs::path home = root / "home";
  // data is the app's folder two levels up and runtimes the folder holding the runtime folders;
  // refusal messages name them.
  fs::path data = paths.runtime_dir.parent_path().parent_path();
  fs::path runtimes = paths.runtime_dir.parent_path();

  // A stand-in tar that records its arguments, its working folder and whether the target
  // folder existed when it ran, puts an empty server.js there, then exits as told.
  fs::path recording_tar(const std::string& ending = "exit 0") {
    auto path = root / "fake-tar";
    write_script(path, "printf '%s\\n' \"$@\" > " + quoted(tar_log) + "\n" + "pwd -P >> " + quoted(tar_log) + "\n" +
                           "test -d \"$4\" && echo target-exists >> " + quoted(tar_log) + "\n" +
                           ": > \"$4/server.js\"\n" + ending + "\n");
    return path;
  }

  // Every entry under the temporary root, links not followed, with its kind and mode.
  std::set<std::string> tree() {
    std::set<std::string> out;
    // The iterator does not follow directory links by default, and symlink_status describes links
    // themselves, so the snapshot is exactly what lies under the root.
    for (auto it = fs::recursive_directory_iterator(root.path()); it != fs::recursive_directory_iterator(); ++it) {
      auto st = fs::symlink_status(it->path());
      // Each entry carries its kind and permission bits, so a changed mode shows as a difference,
      // just as an added or removed entry does.
      out.insert(it->path().string() + " " + std::to_string(static_cast<int>(st.type())) + " " +
                 std::to_string(static_cast<int>(st.permissions())));
    }
    return out;
  }

  // The folders that unpacking uses, which no finished provisioning may leave behind.
  std::vector<std::string> temporaries() {
    std::vector<std::string> out;
    // With no runtimes folder there are no temporaries.
    if (!fs::exists(runtimes)) return out;
    for (auto& e : fs::directory_iterator(runtimes))
      if (e.path().filename().string().starts_with(".unpack.")) out.push_back(e.path().filename());
    return out;
  }

  std::vector<fs::path> runtime_entries() {
    std::vector<fs::path> out;
    // Names are sorted afterwards because directory order is unspecified.
    for (auto& e : fs::directory_iterator(paths.runtime_dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Provision, FirstStartUnpacksTheArchive) {
  // pack_server builds an archive holding server.js and lib/util.js; without a tar argument
  // provision uses the real tar.
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  EXPECT_EQ(read_file(paths.script()), "// the server\n");
  EXPECT_EQ(read_file(paths.runtime_dir / "lib/util.js"), "// a helper\n");
}

// Only the folder after -C differs from a plain unpack: a fresh one beside the runtime folder,
// which then takes its place.
TEST_F(Provision, RunsTarWithExactlyFourArgumentsInOurWorkingFolder) {
  ASSERT_TRUE(provision(paths, recording_tar()));
  auto logged = split(read_file(tar_log), '\n');
  ASSERT_EQ(logged.size(), 6u) << read_file(tar_log);
  // The fourth argument is the folder after -C.
  const fs::path target = logged[3];
  EXPECT_EQ(target.parent_path(), runtimes);
  // The temporary folder's name carries this process's pid after the .unpack. prefix, followed by
  // further parts.
  EXPECT_TRUE(target.filename().string().starts_with(".unpack." + std::to_string(::getpid()) + ".")) << target;
  EXPECT_EQ(logged, (std::vector<std::string>{"-xzf", paths.archive().string(), "-C", target.string(),
                                              fs::current_path().string(), "target-exists"}));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_regular_file(paths.script()));
}

struct UmaskCase {
  mode_t umask;
  const char* members;  // "." also packs the source folder itself, mode 0755
};

std::string octal(unsigned value) {
  char text[8];
  // Formats four octal digits: umask 022 gives "0022", a mode of 0700 gives "0700".
  std::snprintf(text, sizeof text, "%04o", value);
  return text;
}

// fs::status follows links, so this is the mode of the target.
std::string mode_of(const fs::path& path) { return octal(static_cast<unsigned>(fs::status(path).permissions())); }

std::string name_of(const UmaskCase& c) {
  // Drops the first digit, so umask 022 with "." gives the name Umask022WithFolderEntry.
  return "Umask" + octal(c.umask).substr(1) + (c.members == std::string(".") ? "WithFolderEntry" : "");
}

// gtest prints parameter values through PrintTo, so failures show the case name.
void PrintTo(const UmaskCase& c, std::ostream* os) { *os << name_of(c); }

class ProvisionFolders : public Provision, public ::testing::WithParamInterface<UmaskCase> {};

TEST_P(ProvisionFolders, CreatedFoldersAreTheUsersAloneWhateverTheUmask) {
  pack_server(paths.archive(), root, GetParam().members);
  // The umask is changed around provision only and restored before any assertion can return early.
  auto old = ::umask(GetParam().umask);
  auto st = provision(paths);
  ::umask(old);
  ASSERT_TRUE(st) << st.error();
  for (const auto& dir :
       {home, home / "Library", home / "Library/Application Support", data, runtimes, paths.runtime_dir})
    EXPECT_EQ(mode_of(dir), "0700") << dir;
}

INSTANTIATE_TEST_SUITE_P(
    Provision, ProvisionFolders,
    ::testing::Values(UmaskCase{000, "server.js lib"}, UmaskCase{022, "."}, UmaskCase{077, "."}, UmaskCase{000, "."}),
    [](const auto& info) { return name_of(info.param); });

TEST_F(Provision, FoldersTheUserMadeKeepTheirModes) {
  fs::create_directories(home / "Library");
  fs::permissions(home, fs::perms(0755));
  // home and Library exist beforehand at 0755; provision must not tighten them, while the folder
  // it creates below them gets 0700.
  fs::permissions(home / "Library", fs::perms(0755));
  pack_server(paths.archive(), root);
  auto old = ::umask(000);
  auto st = provision(paths);
  ::umask(old);
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(mode_of(home / "Library"), "0755");
  EXPECT_EQ(mode_of(home / "Library/Application Support"), "0700");
}

enum class Entry { File, Folder };

class ProvisionScriptPresent : public Provision, public ::testing::WithParamInterface<Entry> {};

TEST_P(ProvisionScriptPresent, CreatesAndRunsNothing) {
  fs::create_directories(paths.runtime_dir);
  switch (GetParam()) {
    case Entry::File: write_file(paths.script(), ""); break;
    // A directory under the script's name also counts as present.
    case Entry::Folder: fs::create_directory(paths.script()); break;
  }
  // Even with no archive at all.
  ASSERT_TRUE(provision(paths, recording_tar()));
  // tar never ran.
  EXPECT_FALSE(fs::exists(tar_log));
  // Nothing besides the script entry appeared in the runtime folder.
  EXPECT_EQ(runtime_entries(), std::vector<fs::path>{"server.js"});
}

INSTANTIATE_TEST_SUITE_P(Provision, ProvisionScriptPresent, ::testing::Values(Entry::File, Entry::Folder));

TEST_F(Provision, DanglingLinkCountsAsMissing) {
  fs::create_directories(paths.runtime_dir);
  // A link to a file that does not exist counts as a missing script, unlike a link to an existing
  // file, which ScriptALink refuses.
  fs::create_symlink(root / "gone.js", paths.script());
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  // The link was replaced by a regular file from the archive.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paths.script())));
  EXPECT_EQ(read_file(paths.script()), "// the server\n");
}

TEST_F(Provision, UnpacksIntoAnExistingFolderAndKeepsItsFiles) {
  write_file(paths.runtime_dir / "left-over.txt", "old");
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  // The unrelated file stays beside what the archive added.
  EXPECT_EQ(runtime_entries(), (std::vector<fs::path>{"left-over.txt", "lib", "server.js"}));
}

// As tar would: the archive's files replace those of the same name, folders both hold are
// merged, and everything else stays.
TEST_F(Provision, AnExistingFolderGetsTheArchivesFilesMerged) {
  write_file(paths.runtime_dir / "lib/util.js", "// an older helper\n");
  write_file(paths.runtime_dir / "lib/own.js", "// the server's own\n");
  write_file(paths.runtime_dir / "data/store.db", "data");
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  EXPECT_EQ(read_file(paths.runtime_dir / "lib/util.js"), "// a helper\n");
  EXPECT_EQ(read_file(paths.runtime_dir / "lib/own.js"), "// the server's own\n");
  EXPECT_EQ(read_file(paths.runtime_dir / "data/store.db"), "data");
  EXPECT_EQ(read_file(paths.script()), "// the server\n");
  // Merging leaves no temporary folder behind.
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A file where the archive has a folder is not removed; without everything in place, the
// script is not put there either, so the next start tries again.
TEST_F(Provision, AnEntryInTheWayOfTheArchiveIsKeptAndReported) {
  write_file(paths.runtime_dir / "lib", "mine");
  pack_server(paths.archive(), root);
  auto st = provision(paths);
  ASSERT_FALSE(st);
  // The error quotes the blocking path and adds its system error.
  EXPECT_EQ(st.error(), "cannot put the server's files in place: \"" + (paths.runtime_dir / "lib").string() +
                            "\": " + os_error(ENOTDIR));
  EXPECT_EQ(read_file(paths.runtime_dir / "lib"), "mine");
  // The script was not put in place, so the next start will try again.
  EXPECT_FALSE(fs::exists(paths.script()));
  // Temporaries are removed even on this failure.
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Another copy of the app put its runtime in place while this one unpacked.
TEST_F(Provision, AnotherCopyFinishingFirstIsFine) {
  pack_server(paths.archive(), root);
  auto tar = root / "racing-tar";
  write_script(tar, "/usr/bin/tar \"$@\" && mkdir " + quoted(paths.runtime_dir) + " && /usr/bin/tar \"$1\" \"$2\" -C " +
                        quoted(paths.runtime_dir) + " && echo other > " + quoted(paths.runtime_dir / "theirs") + "\n");
  ASSERT_TRUE(provision(paths, tar));
  // The result is a merge: the other copy's marker stays beside the archive's files.
  EXPECT_EQ(runtime_entries(), (std::vector<fs::path>{"lib", "server.js", "theirs"}));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(Provision, SecondStartRunsNothing) {
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  ASSERT_TRUE(provision(paths, recording_tar()));
  EXPECT_FALSE(fs::exists(tar_log));
}

struct Breakage {
  const char* name;
  // Each case prepares its own breakage and returns the tar to run.
  std::function<fs::path(Provision&)> arrange;  // returns the tar to run
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

class ProvisionFails : public Provision, public ::testing::WithParamInterface<Breakage> {};

// Whatever tar got done stays out of the runtime folder, so the next start unpacks again.
TEST_P(ProvisionFails, ReportsExtractionFailureAndLeavesNoRuntime) {
  auto tar = GetParam().arrange(*this);
  auto st = provision(paths, tar);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "server bundle extraction failed");
  EXPECT_TRUE(fs::is_directory(runtimes));
  EXPECT_FALSE(fs::exists(paths.runtime_dir));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  // A later start with a good archive succeeds, so the failure left nothing that blocks a retry.
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  EXPECT_EQ(read_file(paths.runtime_dir / "lib/util.js"), "// a helper\n");
}

INSTANTIATE_TEST_SUITE_P(
    Provision, ProvisionFails,
    ::testing::Values(Breakage{"ArchiveMissing", [](Provision&) { return fs::path("/usr/bin/tar"); }},
                      Breakage{"ArchiveDamaged",
                               [](Provision& t) {
                                 // The archive exists but is not gzip data, so tar fails while
                                 // reading it.
                                 write_file(t.paths.archive(), "this is not gzip data");
                                 return fs::path("/usr/bin/tar");
                               }},
                      Breakage{"NonZeroExit", [](Provision& t) { return t.recording_tar("exit 2"); }},
                      Breakage{"KilledBySignal", [](Provision& t) { return t.recording_tar("kill -9 $$"); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(Provision, UnstartableTar) {
  // Mode 0644 lacks execute permission, so starting this file fails with EACCES.
  write_file(root / "not-executable", "#!/bin/sh\n", fs::perms(0644));
  struct Case {
    fs::path tar;
    int err;
  };
  for (const auto& c : {Case{root / "no-such-tar", ENOENT}, Case{root / "not-executable", EACCES}}) {
    auto st = provision(paths, c.tar);
    ASSERT_FALSE(st) << c.tar;
    // A start failure gets its own message, separate from the extraction failure reported once tar
    // has run.
    EXPECT_EQ(st.error(), "extract failed: " + os_error(c.err));
  }
  // Fixes the format of os_error that the other expected messages rely on.
  EXPECT_EQ(os_error(ENOENT), "No such file or directory (os error 2)");
}

TEST_F(Provision, RuntimeFolderThatCannotBeCreated) {
  write_file(root / "blocker", "");
  // A regular file stands where a parent folder belongs, so creating the folders fails with
  // ENOTDIR.
  paths.runtime_dir = root / "blocker/runtime/0.1.0";
  auto st = provision(paths, recording_tar());
  ASSERT_FALSE(st);
  // The bare system error is returned, and tar was never started.
  EXPECT_EQ(st.error(), os_error(ENOTDIR));
  EXPECT_FALSE(fs::exists(tar_log));
}

// Used as the other user and group; the refusal messages quote this number.
constexpr uid_t NOBODY = 65534;

struct Planted {
  const char* name;
  bool needs_root;  // to give an entry to another user or group
  // Plants the runtime; returns the path the refusal must name and what is wrong with it.
  std::function<std::pair<fs::path, std::string>(Provision&)> plant;
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

class ProvisionRefuses : public Provision, public ::testing::WithParamInterface<Planted> {};

// Nothing is unpacked, nothing removed, and the error names the path.
TEST_P(ProvisionRefuses, AnUntrustedRuntime) {
  // Giving an entry away needs root, so those cases are skipped for other users.
  if (GetParam().needs_root && ::getuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  pack_server(paths.archive(), root);
  auto [path, why] = GetParam().plant(*this);
  // Left by a killed start of a process that is gone: not even that is removed.
  fs::create_directories(runtimes / ".unpack.999999999.1.abcdef");
  const auto tar = recording_tar();
  // Snapshot of every entry, compared afterwards: a refusal must leave the tree exactly as it was.
  const auto before = tree();
  auto st = provision(paths, tar);
  ASSERT_FALSE(st);
  // The message quotes the path and appends the reason the case returned.
  EXPECT_EQ(st.error(), "refusing to run the server: \"" + path.string() + "\" " + why);
  EXPECT_FALSE(fs::exists(tar_log));
  EXPECT_EQ(tree(), before);
}

// The runtime as a first start leaves it, with a script of its own.
void plant_runtime(Provision& t, fs::perms mode = fs::perms(0700)) {
  // write_file creates the data, runtimes and runtime folders on the way.
  write_file(t.paths.script(), "planted()\n");
  // Folders default to 0700, so only the part a case breaks deliberately fails the checks.
  for (const auto& dir : {t.data, t.runtimes, t.paths.runtime_dir}) fs::permissions(dir, mode);
}

INSTANTIATE_TEST_SUITE_P(
    Provision, ProvisionRefuses,
    ::testing::Values(
        Planted{"ScriptOfAnotherUser", true,
                [](Provision& t) {
                  plant_runtime(t);
                  // lchown changes the entry itself and not a link target; -1 leaves the group as
                  // it is.
                  EXPECT_EQ(::lchown(t.paths.script().c_str(), NOBODY, -1), 0);
                  return std::pair{t.paths.script(), std::string("belongs to user 65534, not to you")};
                }},
        Planted{"ScriptWritableByAll", false,
                [](Provision& t) {
                  plant_runtime(t);
                  fs::permissions(t.paths.script(), fs::perms(0666));
                  return std::pair{t.paths.script(), std::string("can be changed by every user")};
                }},
        Planted{"ScriptALink", false,
                [](Provision& t) {
                  plant_runtime(t);
                  fs::remove(t.paths.script());
                  write_file(t.root / "elsewhere.js", "");
                  // The script becomes a link to a file that exists, and it is refused all the
                  // same.
                  fs::create_symlink(t.root / "elsewhere.js", t.paths.script());
                  return std::pair{t.paths.script(), std::string("is a symbolic link")};
                }},
        Planted{"RuntimeFolderALink", false,
                [](Provision& t) {
                  write_file(t.root / "elsewhere/server.js", "planted()\n");
                  fs::create_directories(t.runtimes);
                  // The runtime folder itself is a link to another folder that holds a script.
                  fs::create_directory_symlink(t.root / "elsewhere", t.paths.runtime_dir);
                  return std::pair{t.paths.runtime_dir, std::string("is a symbolic link")};
                }},
        // Not followed to unpack there either.
        Planted{"RuntimeFolderALinkWithoutScript", false,
                [](Provision& t) {
                  fs::create_directories(t.root / "elsewhere");
                  fs::create_directories(t.runtimes);
                  // Without a script, the link is still refused rather than unpacked through.
                  fs::create_directory_symlink(t.root / "elsewhere", t.paths.runtime_dir);
                  return std::pair{t.paths.runtime_dir, std::string("is a symbolic link")};
                }},
        Planted{"RuntimeFolderOfAGroupOfOthers", true,
                [](Provision& t) {
                  plant_runtime(t);
                  EXPECT_EQ(::lchown(t.paths.runtime_dir.c_str(), -1, NOBODY), 0);
                  // Group write for a group other than the user's own is refused, unlike group
                  // write for the user's own group.
                  fs::permissions(t.paths.runtime_dir, fs::perms(0770));
                  return std::pair{t.paths.runtime_dir, std::string("can be changed by the users of group 65534")};
                }},
        // As an earlier start under umask 000 left them; the outermost one is named.
        Planted{"FoldersWritableByAll", false,
                [](Provision& t) {
                  // All three folders are 0777; the check names data, the outermost.
                  plant_runtime(t, fs::perms(0777));
                  return std::pair{t.data, std::string("can be changed by every user")};
                }},
        Planted{"RuntimesWritableByAll", false,
                [](Provision& t) {
                  plant_runtime(t);
                  fs::permissions(t.runtimes, fs::perms(0777));
                  return std::pair{t.runtimes, std::string("can be changed by every user")};
                }},
        // Nothing is unpacked into it.
        Planted{"RuntimesWritableByAllWithoutScript", false,
                [](Provision& t) {
                  fs::create_directories(t.runtimes);
                  // Refused before any unpacking, so nothing is written into a folder that others
                  // could change.
                  fs::permissions(t.runtimes, fs::perms(0777));
                  return std::pair{t.runtimes, std::string("can be changed by every user")};
                }},
        Planted{"DataRootOfAnotherUser", true,
                [](Provision& t) {
                  plant_runtime(t);
                  EXPECT_EQ(::lchown(t.data.c_str(), NOBODY, -1), 0);
                  return std::pair{t.data, std::string("belongs to user 65534, not to you")};
                }}),
    [](const auto& info) { return info.param.name; });

// Many systems give each user a group of their own and make folders 0775.
TEST_F(Provision, GroupWriteForTheUsersOwnGroupIsAccepted) {
  write_file(paths.script(), "// the server\n", fs::perms(0664));
  for (const auto& dir : {data, runtimes, paths.runtime_dir}) fs::permissions(dir, fs::perms(0775));
  // Confirms the script really carries group write, so the acceptance below means something.
  ASSERT_EQ(fs::status(paths.script()).permissions(), fs::perms(0664));
  auto st = provision(paths, recording_tar());
  EXPECT_TRUE(st) << st.error();
  // The script is accepted as present, so tar is not run.
  EXPECT_FALSE(fs::exists(tar_log));
}

// A folder left by a killed start goes, on a first start and on a later one alike; one that
// a running copy of the app is filling stays, and nothing outside is followed into.
class ProvisionLeftovers : public Provision, public ::testing::WithParamInterface<bool> {};

TEST_P(ProvisionLeftovers, OnlyThoseOfGoneProcessesAreRemoved) {
  const bool script_present = GetParam();
  pack_server(paths.archive(), root);
  // In the later-start case provisioning runs first, so cleanup must also happen when the script
  // is already there.
  if (script_present) {
    ASSERT_TRUE(provision(paths));
  }

  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  // A child that exits at once and is reaped gives a pid that no longer belongs to a running
  // process.
  reap(gone);
  // The parent of the test process stays alive for the whole test; process_facts gives its start
  // time.
  const pid_t live = ::getppid();
  auto facts = process_facts(live);
  ASSERT_TRUE(facts) << facts.error();
  // Leftover names take the form .unpack.<pid>.<start time>.<tail>.
  const auto unpack = [&](pid_t pid, std::uint64_t start, const char* tail) {
    return ".unpack." + std::to_string(pid) + "." + std::to_string(start) + "." + tail;
  };

  write_file(root / "outside/keep.txt", "kept");
  const fs::path dead = runtimes / unpack(gone, 1234, "aaaaaa");
  write_file(dead / "server.js", "half");
  write_file(dead / "node_modules/a/index.js", "half");
  // The dead folder holds a link to a folder outside the runtimes.
  fs::create_directory_symlink(root / "outside", dead / "node_modules/link");
  // A 0500 folder lacks write permission, so its entries cannot be removed as they stand; the dead
  // folder must still go entirely.
  fs::permissions(dead / "node_modules/a", fs::perms(0500));
  // Live pid but a different start time means the pid now belongs to another process, so this
  // folder counts as a leftover and goes.
  write_file(runtimes / unpack(live, facts->start_time + 1, "bbbbbb") / "server.js", "pid reused");
  // Start time 0 with the pid gone is removed too.
  write_file(runtimes / unpack(gone, 0, "cccccc") / "server.js", "start time unknown, pid gone");

  // Kept: the live process with its real start time, the live one with start time 0, a name whose
  // pid is not a number, and an ordinary version folder.
  const std::vector<std::string> kept = {unpack(live, facts->start_time, "dddddd"),  // a copy of the app unpacking now
                                         unpack(live, 0,
                                                "eeeeee"),  // the same, from one that could not tell its start time
                                         ".unpack.x.1.ffffff", "0.0.9"};
  for (const auto& name : kept) write_file(runtimes / name / "server.js", "");
  // A plain file with the prefix is not a folder and stays.
  write_file(runtimes / ".unpack.notes", "");

  auto st = provision(paths);
  ASSERT_TRUE(st) << st.error();
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(runtimes)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  auto expected = kept;
  // The runtime folder itself joins the list of entries that stay.
  expected.push_back("0.1.0");
  expected.push_back(".unpack.notes");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // The folder outside was not followed into.
  EXPECT_EQ(read_file(root / "outside/keep.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Provision, ProvisionLeftovers, ::testing::Bool(), [](const auto& info) {
  return info.param ? "LaterStart" : "FirstStart";
});

TEST(ServerPaths, FromExecutableAndResources) {
  ScopedEnv home("HOME", "/home/tess");
  auto p = server_paths_from("/Apps/Carrowby Tessel.app/Contents/MacOS/lumora",
                             fs::path("/Apps/Carrowby Tessel.app/Contents/Resources"));
  ASSERT_TRUE(p) << p.error();
  // exe_dir is the executable's parent, and the archive is server.tar.gz in the resource folder.
  EXPECT_EQ(p->exe_dir, fs::path("/Apps/Carrowby Tessel.app/Contents/MacOS"));
  EXPECT_EQ(p->archive(), fs::path("/Apps/Carrowby Tessel.app/Contents/Resources/server.tar.gz"));
  // The runtime folder is built from HOME, not from the executable's location.
  EXPECT_EQ(p->runtime_dir, fs::path("/home/tess/Library/Application Support/Carrowby Tessel/runtime/0.1.0"));
  EXPECT_EQ(p->script(), p->runtime_dir / "server.js");
}

TEST(ServerPaths, Errors) {
  Result<fs::path> no_resources = fail("resource folder unknown");
  struct Case {
    fs::path exe;
    Result<fs::path> resources;
    std::string error;
  };
  // A bare file name and "/" both give "no exe dir".
  for (const auto& c : {Case{"lumora", fs::path("/r"), "no exe dir"}, Case{"/", fs::path("/r"), "no exe dir"},
                        Case{"lumora", no_resources, "no exe dir"},  // the executable is looked at first
                        Case{"/MacOS/lumora", no_resources, "resource folder unknown"}}) {
    auto p = server_paths_from(c.exe, c.resources);
    ASSERT_FALSE(p) << c.exe;
    EXPECT_EQ(p.error(), c.error) << c.exe;
  }
}

TEST(ServerPaths, UsesTheRunningExecutableAndTheShellsResources) {
  FakeApp app;
  app.backend->resources = fs::path("/somewhere/Resources");
  auto p = server_paths(app.handle());
  ASSERT_TRUE(p) << p.error();
  // The executable's folder comes from /proc/self/exe, the resource folder from the backend.
  EXPECT_EQ(p->exe_dir, fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(p->resource_dir, fs::path("/somewhere/Resources"));

  app.backend->resources = fail("no resource folder here");
  EXPECT_EQ(server_paths(app.handle()).error(), "no resource folder here");
  // start_server fails with the same error before trying to launch anything.
  EXPECT_EQ(start_server(app.handle()).error(), "no resource folder here");
}

TEST(ServerStart, ProvisionsThenLaunchesNodeBesideTheExecutable) {
  TempDir root;
  ScopedEnv home("HOME", root.path().string());
  FakeApp app;
  app.backend->resources = root / "Resources";
  pack_server(root / "Resources/server.tar.gz", root);
  auto exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  // Launching must fail here, so the test can only check that provisioning came first.
  ASSERT_FALSE(fs::exists(exe_dir / "node")) << "this test expects no node beside the test binary";

  auto child = start_server(app.handle());
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "failed to start server: No such file or directory (os error 2)");
  // Provisioning ran: the script exists under HOME although starting node then failed.
  EXPECT_TRUE(fs::exists(root / "Library/Application Support/Carrowby Tessel/runtime/0.1.0/server.js"));
}

}  // namespace
}  // namespace tessel
