/*
 * Tests provision(), which unpacks the server archive from the resource folder into the runtime
 * folder by running tar, and the ServerPaths helpers that work those folders out from the
 * executable, the resource folder and HOME. Each Provision test gets its own temporary root, and
 * recording_tar writes a shell script to pass as the tar to run, so a test can see its arguments,
 * its working folder and whether the target folder existed, without real extraction. The cases
 * show the runtime folder made before tar runs, nothing run when server.js is already there, and
 * tar's failures reported as one fixed message.
 */
#include "server/provision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fake_backend.hpp"
#include "server/process.hpp"
#include "server_fixtures.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

class Provision : public ::testing::Test {
 public:
  TempDir root;
  // The runtime folder lies under the temporary root, so provision never writes outside it.
  ServerPaths paths{
      .exe_dir = root / "MacOS",
      .resource_dir = root / "Resources",
      .runtime_dir = root / "home/Library/Application Support/Carrowby Tessel/runtime/0.1.0",
  };
  // Only the recording script writes this file, so its absence proves that tar never ran.
  fs::path tar_log = root / "tar.log";

  // A stand-in tar that records its arguments, its working folder and whether the target
  // folder existed when it ran, then exits as told.
  fs::path recording_tar(const std::string& ending = "exit 0") {
    auto path = root / "fake-tar";
    // Each argument goes on its own line, then the working folder. $4 is the fourth argument,
    // which for "-xzf archive -C dir" is the target folder, so "target-exists" appears only if
    // that folder was a directory when tar started. The ending runs last and sets the exit.
    write_script(path, "printf '%s\\n' \"$@\" > " + quoted(tar_log) + "\n" +
                           "pwd -P >> " + quoted(tar_log) + "\n" +
                           "test -d \"$4\" && echo target-exists >> " + quoted(tar_log) + "\n" + ending + "\n");
    return path;
  }

  // Only names are kept, and they are sorted so comparisons do not depend on directory order. This
  // throws if the runtime folder does not exist.
  std::vector<fs::path> runtime_entries() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(paths.runtime_dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Provision, FirstStartUnpacksTheArchive) {
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  EXPECT_EQ(read_file(paths.script()), "// the server\n");
  EXPECT_EQ(read_file(paths.runtime_dir / "lib/util.js"), "// a helper\n");
}

// getline yields no empty last item, so six lines mean exactly four arguments, then the test's own
// current folder, then proof that the folder was made before tar ran.
TEST_F(Provision, RunsTarWithExactlyFourArgumentsInOurWorkingFolder) {
  ASSERT_TRUE(provision(paths, recording_tar()));
  EXPECT_EQ(split(read_file(tar_log), '\n'),
            (std::vector<std::string>{"-xzf", paths.archive().string(), "-C", paths.runtime_dir.string(),
                                      fs::current_path().string(), "target-exists"}));
}

// With umask 027 a new folder gets 0777 & ~027 = 0750. The old umask is put back before any
// ASSERT, so a failure cannot leave it changed for later tests.
TEST_F(Provision, CreatedFolderFollowsTheUmask) {
  auto old = ::umask(027);
  auto st = provision(paths, recording_tar());
  ::umask(old);
  ASSERT_TRUE(st);
  EXPECT_EQ(fs::status(paths.runtime_dir).permissions(), fs::perms(0750));
}

enum class Entry { File, Folder, LinkToFile };

class ProvisionScriptPresent : public Provision, public ::testing::WithParamInterface<Entry> {};

// A file, a folder or a link to a file named server.js each count as present. Tar never runs, no
// archive is needed, and the folder gets no new entries.
TEST_P(ProvisionScriptPresent, CreatesAndRunsNothing) {
  fs::create_directories(paths.runtime_dir);
  switch (GetParam()) {
    case Entry::File: write_file(paths.script(), ""); break;
    case Entry::Folder: fs::create_directory(paths.script()); break;
    case Entry::LinkToFile:
      write_file(root / "elsewhere.js", "");
      fs::create_symlink(root / "elsewhere.js", paths.script());
      break;
  }
  // Even with no archive at all.
  ASSERT_TRUE(provision(paths, recording_tar()));
  EXPECT_FALSE(fs::exists(tar_log));
  EXPECT_EQ(runtime_entries(), std::vector<fs::path>{"server.js"});
}

INSTANTIATE_TEST_SUITE_P(Provision, ProvisionScriptPresent,
                         ::testing::Values(Entry::File, Entry::Folder, Entry::LinkToFile));

// A link whose target is missing counts as no script. Afterwards symlink_status sees a regular
// file, so the unpacked server.js has replaced the link.
TEST_F(Provision, DanglingLinkCountsAsMissing) {
  fs::create_directories(paths.runtime_dir);
  fs::create_symlink(root / "gone.js", paths.script());
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paths.script())));
  EXPECT_EQ(read_file(paths.script()), "// the server\n");
}

// Unpacking adds to the folder and leaves a file that was already there in place.
TEST_F(Provision, UnpacksIntoAnExistingFolderAndKeepsItsFiles) {
  write_file(paths.runtime_dir / "left-over.txt", "old");
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  EXPECT_EQ(runtime_entries(), (std::vector<fs::path>{"left-over.txt", "lib", "server.js"}));
}

// The first call leaves server.js behind, so the second call never runs its tar.
TEST_F(Provision, SecondStartRunsNothing) {
  pack_server(paths.archive(), root);
  ASSERT_TRUE(provision(paths));
  ASSERT_TRUE(provision(paths, recording_tar()));
  EXPECT_FALSE(fs::exists(tar_log));
}

// Each case sets up one failure and returns the tar to run.
struct Breakage {
  const char* name;
  std::function<fs::path(Provision&)> arrange;  // returns the tar to run
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

class ProvisionFails : public Provision, public ::testing::WithParamInterface<Breakage> {};

// Every breakage gives the same message, and the runtime folder made before tar is left in place.
TEST_P(ProvisionFails, ReportsExtractionFailure) {
  auto tar = GetParam().arrange(*this);
  auto st = provision(paths, tar);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "server bundle extraction failed");
  EXPECT_TRUE(fs::is_directory(paths.runtime_dir));  // nothing is cleaned up
}

INSTANTIATE_TEST_SUITE_P(
    Provision, ProvisionFails,
    ::testing::Values(
        Breakage{"ArchiveMissing", [](Provision&) { return fs::path("/usr/bin/tar"); }},
        Breakage{"ArchiveDamaged",
                 [](Provision& t) {
                   // The real tar cannot read this text as a gzip archive.
                   write_file(t.paths.archive(), "this is not gzip data");
                   return fs::path("/usr/bin/tar");
                 }},
        Breakage{"NonZeroExit", [](Provision& t) { return t.recording_tar("exit 2"); }},
        Breakage{"KilledBySignal", [](Provision& t) { return t.recording_tar("kill -9 $$"); }}),
    [](const auto& info) { return info.param.name; });

// A missing file gives ENOENT and a file without the execute bit gives EACCES. Either way the OS
// error is reported after "extract failed: ", not the fixed extraction message.
TEST_F(Provision, UnstartableTar) {
  write_file(root / "not-executable", "#!/bin/sh\n", fs::perms(0644));
  struct Case {
    fs::path tar;
    int err;
  };
  for (const auto& c : {Case{root / "no-such-tar", ENOENT}, Case{root / "not-executable", EACCES}}) {
    auto st = provision(paths, c.tar);
    ASSERT_FALSE(st) << c.tar;
    EXPECT_EQ(st.error(), "extract failed: " + os_error(c.err));
  }
  EXPECT_EQ(os_error(ENOENT), "No such file or directory (os error 2)");
}

// "blocker" is a regular file, so making folders below it fails with ENOTDIR. The bare OS error is
// returned and tar never runs.
TEST_F(Provision, RuntimeFolderThatCannotBeCreated) {
  write_file(root / "blocker", "");
  paths.runtime_dir = root / "blocker/runtime/0.1.0";
  auto st = provision(paths, recording_tar());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), os_error(ENOTDIR));
  EXPECT_FALSE(fs::exists(tar_log));
}

// exe_dir is the executable's parent folder, the archive is server.tar.gz in the resource folder,
// and the runtime folder is built from HOME.
TEST(ServerPaths, FromExecutableAndResources) {
  ScopedEnv home("HOME", "/home/tess");
  auto p = server_paths_from("/Apps/Carrowby Tessel.app/Contents/MacOS/lumora",
                             fs::path("/Apps/Carrowby Tessel.app/Contents/Resources"));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->exe_dir, fs::path("/Apps/Carrowby Tessel.app/Contents/MacOS"));
  EXPECT_EQ(p->archive(), fs::path("/Apps/Carrowby Tessel.app/Contents/Resources/server.tar.gz"));
  EXPECT_EQ(p->runtime_dir, fs::path("/home/tess/Library/Application Support/Carrowby Tessel/runtime/0.1.0"));
  EXPECT_EQ(p->script(), p->runtime_dir / "server.js");
}

// An executable with no folder part, or the root alone, gives "no exe dir". Because the executable
// is checked first, the resource error shows only when the executable has a folder.
TEST(ServerPaths, Errors) {
  Result<fs::path> no_resources = fail("resource folder unknown");
  struct Case {
    fs::path exe;
    Result<fs::path> resources;
    std::string error;
  };
  for (const auto& c : {Case{"lumora", fs::path("/r"), "no exe dir"}, Case{"/", fs::path("/r"), "no exe dir"},
                        Case{"lumora", no_resources, "no exe dir"},  // the executable is looked at first
                        Case{"/MacOS/lumora", no_resources, "resource folder unknown"}}) {
    auto p = server_paths_from(c.exe, c.resources);
    ASSERT_FALSE(p) << c.exe;
    EXPECT_EQ(p.error(), c.error) << c.exe;
  }
}

// The folder of /proc/self/exe is used, and a resource error from the backend passes through
// unchanged, also out of start_server.
TEST(ServerPaths, UsesTheRunningExecutableAndTheShellsResources) {
  FakeApp app;
  app.backend->resources = fs::path("/somewhere/Resources");
  auto p = server_paths(app.handle());
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->exe_dir, fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(p->resource_dir, fs::path("/somewhere/Resources"));

  app.backend->resources = fail("no resource folder here");
  EXPECT_EQ(server_paths(app.handle()).error(), "no resource folder here");
  EXPECT_EQ(start_server(app.handle()).error(), "no resource folder here");
}

// start_server provisions before it launches. With no node beside the test binary the launch fails
// with ENOENT, yet server.js is already unpacked under HOME.
TEST(ServerStart, ProvisionsThenLaunchesNodeBesideTheExecutable) {
  TempDir root;
  ScopedEnv home("HOME", root.path().string());
  FakeApp app;
  app.backend->resources = root / "Resources";
  pack_server(root / "Resources/server.tar.gz", root);
  auto exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  ASSERT_FALSE(fs::exists(exe_dir / "node")) << "this test expects no node beside the test binary";

  auto child = start_server(app.handle());
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "failed to start server: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(root / "Library/Application Support/Carrowby Tessel/runtime/0.1.0/server.js"));
}

}  // namespace
}  // namespace tessel
