// The quit signals on a loop that does not turn: the process still ends, and takes the process
// named for the last resort (the server) with it.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shell/glib/quit_signals.hpp"

namespace tessel::glib {
namespace {

// The status of `pid` once it has ended, waiting up to `limit`; nothing if it has not.
std::optional<int> ended_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(QuitSignals, EndTheProcessAndItsServerWhenTheLoopDoesNotTurn) {
  // The server of the app below is reparented to this process when the app ends, to be reaped here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t app = ::fork();
  if (app == 0) {
    const pid_t server = ::fork();
    if (server == 0) {
      ::pause();
      ::_exit(0);
    }
    kill_at_last_resort(*ProcessHandle::open(server));
    QuitSignals signals([] { ::_exit(0); });
    (void)!::write(report[1], &server, sizeof server);
    for (;;) ::pause();  // the loop never gets to run the orderly way out
  }
  pid_t server = 0;
  ASSERT_EQ(::read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  ::kill(app, SIGTERM);

  auto app_status = ended_within(app, std::chrono::seconds(20));
  auto server_status = ended_within(server, std::chrono::seconds(app_status ? 20 : 0));
  // Whatever failed, neither outlives the test.
  for (pid_t pid : {app, server})
    if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(app_status) << "the app did not end";
  EXPECT_TRUE(WIFEXITED(*app_status) && WEXITSTATUS(*app_status) == 128 + SIGTERM) << *app_status;
  ASSERT_TRUE(server_status) << "the server was left running";
  EXPECT_TRUE(WIFSIGNALED(*server_status) && WTERMSIG(*server_status) == SIGKILL);
  ::close(report[0]);
  ::close(report[1]);
}

}  // namespace
}  // namespace tessel::glib
