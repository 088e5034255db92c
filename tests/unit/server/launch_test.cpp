/*
 * Tests launch_server and its environment helpers by putting a shell script in the place of node.
 * The script records its arguments, working folder, environment and open descriptors into files,
 * which the tests then parse. The fixture builds ServerPaths inside a temporary folder and writes
 * a server script so the launch has something to point at. The descriptor check reads /proc, which
 * Linux provides.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "server/process.hpp"
#include "server_fixtures.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

// A stand-in `node` that writes down what it was started with.
class Launch : public ::testing::Test {
 protected:
  TempDir root;
  fs::path record = root / "record";
  // All three folders sit under the temporary root, so nothing outside the test is touched.
  ServerPaths paths{.exe_dir = root / "MacOS", .resource_dir = root / "Resources", .runtime_dir = root / "runtime"};

  void SetUp() override {
    fs::create_directories(record);
    write_file(paths.script(), "// the server\n");
    // Arguments go one per line. pwd -P resolves links so the recorded folder is the physical one.
    // env -0 separates entries with NUL, so values containing newlines survive.
    write_script(paths.exe_dir / "node",
                 "out=" + quoted(record) +
                     "\n"
                     // A redirection of this shell's own would show in its descriptor table,
                     // so a child lists the table and writes the file itself.
                     "/bin/sh -c 'ls -l /proc/$1/fd > \"$2\"' - $$ \"$out/fds\"\n"
                     "printf '%s\\n' \"$@\" > \"$out/argv\"\n"
                     "pwd -P > \"$out/cwd\"\n"
                     "env -0 > \"$out/env\"\n");
  }

  // Starts the stand-in and waits for it to finish its record.
  void run_node(const ServerPaths& p) {
    // launch_server returns the child, or an error text that is printed if the assertion fails.
    auto child = launch_server(p);
    ASSERT_TRUE(child) << child.error();
    // Waiting for a clean exit ensures the record files are complete before any of them is read.
    ASSERT_TRUE(exited_ok(child->pid));
  }

  std::map<std::string, std::string> recorded_env() {
    std::map<std::string, std::string> out;
    // An entry without "=" maps to an empty value; a name seen twice fails the test, which catches
    // an environment that kept both an old and a new entry.
    for (const auto& entry : split(read_file(record / "env"), '\0')) {
      auto eq = entry.find('=');
      EXPECT_FALSE(out.contains(entry.substr(0, eq))) << "twice: " << entry;
      out[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    return out;
  }

  // fd number -> what it points at.
  std::map<int, std::string> recorded_fds() {
    std::map<int, std::string> out;
    // Lines look like "lrwx... 1 -> pipe:[123]": the number is the last word before the arrow, and
    // lines without an arrow, such as the total line, are skipped.
    for (const auto& line : split(read_file(record / "fds"), '\n')) {
      auto arrow = line.find(" -> ");
      if (arrow == std::string::npos) continue;
      auto head = line.substr(0, arrow);
      out[std::stoi(head.substr(head.rfind(' ') + 1))] = line.substr(arrow + 4);
    }
    return out;
  }
};

TEST_F(Launch, RunsNodeWithTheScriptInTheRuntimeFolder) {
  run_node(paths);
  // The script path is node's only argument.
  EXPECT_EQ(split(read_file(record / "argv"), '\n'), std::vector<std::string>{paths.script().string()});
  EXPECT_EQ(read_file(record / "cwd"), paths.runtime_dir.string() + "\n");
}

TEST_F(Launch, EnvironmentIsOursWithTheServerVariablesReplaced) {
  // The server variables are preset to other values to show they are overwritten; an unrelated
  // variable containing spaces and "=", and HOME, must pass through unchanged.
  ScopedEnv port("PORT", "8080"), host("HOSTNAME", "build-box"), mode("NODE_ENV", "development"),
      tool("LM_FFMPEG_PATH", "/usr/bin/ffmpeg"), other("TESSEL_TEST_OTHER", "kept = as is"), home("HOME", "/home/tess");
  // The tool path is set beside the executable even when no such file exists there.
  ASSERT_FALSE(fs::exists(paths.exe_dir / "yt-dlp"));
  run_node(paths);
  auto env = recorded_env();
  EXPECT_EQ(env["NODE_ENV"], "production");
  EXPECT_EQ(env["PORT"], "3017");
  EXPECT_EQ(env["HOSTNAME"], "127.0.0.1");
  EXPECT_EQ(env["LM_YTDLP_PATH"], (paths.exe_dir / "yt-dlp").string());
  EXPECT_EQ(env["LM_FFMPEG_PATH"], (paths.exe_dir / "ffmpeg").string());
  EXPECT_EQ(env["LM_GALLERYDL_PATH"], (paths.exe_dir / "gallery-dl").string());
  EXPECT_EQ(env["TESSEL_TEST_OTHER"], "kept = as is");
  EXPECT_EQ(env["HOME"], "/home/tess");
}

TEST_F(Launch, InheritsOnlyStdinAndSendsItsOutputToOnePipe) {
  // Not close-on-exec, so only an explicit close keeps it from the child.
  int extra = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(extra, 3);
  run_node(paths);
  ::close(extra);

  auto fds = recorded_fds();
  // stdin is passed through, so the child's fd 0 has the same target as the test's own.
  EXPECT_EQ(fds[0], fs::read_symlink("/proc/self/fd/0").string());
  EXPECT_TRUE(fds[1].starts_with("pipe:")) << fds[1];
  // stdout and stderr share one pipe.
  EXPECT_EQ(fds[2], fds[1]);
  // The extra descriptor the test opened is not inherited.
  EXPECT_FALSE(fds.contains(extra));
  // The shell keeps its own script open on a high descriptor; nothing else may be there.
  for (const auto& [fd, target] : fds) {
    if (fd > 2) {
      EXPECT_EQ(target, (paths.exe_dir / "node").string()) << "fd " << fd;
    }
  }
}

TEST_F(Launch, RelativeRuntimeFolderIsResolvedAgainstOurWorkingFolder) {
  auto old = fs::current_path();
  // The relative runtime folder must be resolved against the working folder current at the call.
  fs::current_path(root.path());
  auto relative = paths;
  relative.runtime_dir = "runtime";
  auto child = launch_server(relative);
  // The working folder is restored before any assertion can return, so a failure cannot leave
  // later tests in the wrong folder.
  fs::current_path(old);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(exited_ok(child->pid));
  EXPECT_EQ(split(read_file(record / "argv"), '\n'), std::vector<std::string>{paths.script().string()});
  // The child ran in the absolute runtime folder, although only a relative name was passed.
  EXPECT_EQ(read_file(record / "cwd"), paths.runtime_dir.string() + "\n");
}

TEST_F(Launch, MissingNode) {
  fs::remove(paths.exe_dir / "node");
  auto child = launch_server(paths);
  ASSERT_FALSE(child);
  // The launch fails at once with the system error text for the missing file.
  EXPECT_EQ(child.error(), "failed to start server: No such file or directory (os error 2)");
}

TEST(LaunchEnvironment, ReplacesNamedEntriesAndAppendsThemInOrder) {
  // PORT appears twice and NOVALUE has no "=". Both PORT entries are dropped, and so is NOVALUE.
  // PORTABLE survives because only the whole name before the first "=" is compared, and B keeps a
  // value that itself contains "=".
  const std::vector<std::string> base{"A=1", "PORT=9", "PORTABLE=yes", "B=x=y", "NOVALUE", "PORT=10"};
  auto env = environment_with(base, {{"PORT", "3017"}, {"NOVALUE", "v"}, {"Z", ""}});
  // Replacements are appended in the given order, and an empty value still gets its "=".
  EXPECT_EQ(env, (std::vector<std::string>{"A=1", "PORTABLE=yes", "B=x=y", "PORT=3017", "NOVALUE=v", "Z="}));
}

TEST(LaunchEnvironment, ServerVariablesInOrder) {
  ServerPaths p{.exe_dir = "/b/MacOS"};
  std::vector<std::pair<std::string, std::string>> expected{
      {"NODE_ENV", "production"},
      {"PORT", "3017"},
      {"HOSTNAME", "127.0.0.1"},
      {"LM_YTDLP_PATH", "/b/MacOS/yt-dlp"},
      {"LM_FFMPEG_PATH", "/b/MacOS/ffmpeg"},
      {"LM_GALLERYDL_PATH", "/b/MacOS/gallery-dl"}};
  // Three fixed values come first, then three tool paths each joined onto exe_dir, in this order.
  EXPECT_EQ(server_variables(p), expected);
}

}  // namespace
}  // namespace tessel
