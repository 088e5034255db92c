/*
 * Tests `watch_server`, which watches the server the app has started and, when it ends, reaps it,
 * removes its record, keeps its output in the server state, and calls back with how it ended. The
 * `Watch` fixture uses a shell script in place of node. `start` launches the script, writes the
 * record, hands the child to `ServerProc`, and then starts the watch. The callback sets the `told`
 * promise, which `wait_told` waits on.
 */
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fake_backend.hpp"
#include "product/paths.hpp"
#include "server/process.hpp"
#include "server/watch.hpp"
#include "server_fixtures.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

// A server as the app starts it, stood in for by a shell script, with its record.
class Watch : public ServerHomeTest {
 public:
  FakeApp app;
  // Set by the watch callback with the server's end.
  std::promise<ProcessEnd> told;

  pid_t start(const std::string& body) {
    fs::create_directories(paths.runtime_dir);
    write_script(paths.exe_dir / "node", body);
    auto child = launch_server(paths);
    EXPECT_TRUE(child) << child.error();
    if (!child) return 0;
    pid_t pid = child->pid;
    write_server_record(pid);
    // The child is handed to `ServerProc` before `watch_server` is called.
    EXPECT_TRUE(app.handle().manage<ServerProc>(std::move(*child)));
    EXPECT_TRUE(watch_server(app.handle(), [this](const AppHandle&, const ProcessEnd& end) { told.set_value(end); }));
    return pid;
  }

  std::optional<ProcessEnd> wait_told() {
    auto future = told.get_future();
    // Gives up after 10 s and returns `nullopt`, so a watch that never calls back fails the test
    // rather than hanging.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
};

// `waitpid` fails with ECHILD once the pid is no longer our child to wait for, which means it has
// already been reaped.
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST_F(Watch, AServerThatExitsIsReapedItsRecordGoneItsOutputKeptAndItsEndTold) {
  pid_t pid = start("echo 'listening soon'\necho 'Error: cannot find module' >&2\nexit 3\n");
  auto end = wait_told();
  ASSERT_TRUE(end);
  EXPECT_EQ(describe_end(*end), "status 3");
  EXPECT_TRUE(reaped(pid));
  EXPECT_FALSE(fs::exists(server_record_path()));
  auto state = server_state(app.handle());
  EXPECT_FALSE(state.running);
  // The output kept includes both stdout and stderr, in the order they were written.
  EXPECT_EQ(state.output->text(), "listening soon\nError: cannot find module\n");
}

TEST_F(Watch, AServerKilledIsToldWithItsSignal) {
  // `exec` makes the server pid the sleep itself, so the SIGKILL ends the server directly.
  pid_t pid = start("echo up\nexec sleep 1000\n");
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  auto end = wait_told();
  ASSERT_TRUE(end);
  EXPECT_EQ(describe_end(*end), "signal 9 (SIGKILL)");
  EXPECT_TRUE(reaped(pid));
}

TEST_F(Watch, AServerKilledAtExitIsReapedAndNotToldOf) {
  pid_t pid = start("exec sleep 1000\n");
  kill_server_on_exit(app.handle());
  auto future = told.get_future();
  // An end caused by the exit itself must not be reported: nothing may arrive within 500 ms.
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  // Polls for up to 100 × 20 ms = 2 s for the watcher to reap the killed server.
  for (int i = 0; i < 100 && !reaped(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(reaped(pid));
}

}  // namespace
}  // namespace tessel
