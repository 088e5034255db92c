#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "fake_backend.hpp"
#include "server/process.hpp"
#include "server_fixtures.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

TEST(Shutdown, WithoutServerProcDoesNothing) {
  FakeApp app;
  kill_server_on_exit(app.handle());
  EXPECT_EQ(app.handle().state<ServerProc>(), nullptr);
}

TEST(Shutdown, KillsTheDirectChildOnlyAndOnlyOnce) {
  TempDir root;
  ServerPaths paths{.exe_dir = root / "MacOS", .runtime_dir = root / "runtime"};
  fs::create_directories(paths.runtime_dir);
  auto ready = root / "ready";
  ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
  // Like a server that started a media tool of its own.
  write_script(paths.exe_dir / "node", "sleep 1000 &\necho $! > " + quoted(ready) + "\nwait\n");

  auto child = launch_server(paths);
  ASSERT_TRUE(child) << child.error();
  pid_t grandchild = std::stoi(read_file(ready));  // blocks until the stand-in has started it

  FakeApp app;
  ASSERT_TRUE(app.handle().manage<ServerProc>(std::move(*child)));
  kill_server_on_exit(app.handle());
  int status = reap(child->pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_FALSE(app.handle().state<ServerProc>()->child.has_value());
  EXPECT_EQ(::kill(grandchild, 0), 0) << "the grandchild must not be signalled";

  // The pid is reaped now and could be anyone's; a second Exit must leave it alone.
  kill_server_on_exit(app.handle());
  EXPECT_FALSE(app.handle().state<ServerProc>()->child.has_value());

  ::kill(grandchild, SIGKILL);
}

TEST(Shutdown, ReapedChildIsNotSignalled) {
  auto pid = spawn({.program = "/bin/sleep", .args = {"1000"}});
  ASSERT_TRUE(pid) << pid.error();
  ChildProcess{.pid = *pid, .reaped = true}.kill();
  // Had SIGKILL gone out first, it would be the signal the process died of.
  ::kill(*pid, SIGTERM);
  int status = reap(*pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(Shutdown, ServerThatEndedByItselfIsLeftAsItEnded) {
  auto pid = spawn({.program = "/bin/true"});
  ASSERT_TRUE(pid) << pid.error();
  // Wait for the exit but leave the zombie, as the app itself never reaps the server.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, *pid, &info, WEXITED | WNOWAIT), 0);
  FakeApp app;
  app.handle().manage<ServerProc>(ChildProcess{.pid = *pid});
  kill_server_on_exit(app.handle());
  EXPECT_FALSE(app.handle().state<ServerProc>()->child.has_value());
  int status = reap(*pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tessel
