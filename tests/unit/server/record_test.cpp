/*
 * Tests how the app uses the record of its running server, a file holding "pid start-time\n":
 * `end_recorded_server` SIGKILLs the named process only when it is this app's server, and removes
 * the record in every parameterised case. The `Record` fixture links the bundle's node to the
 * machine's real node and starts processes through `server` or `other`. Each started pid is
 * tracked in `started` until it is reaped, so no test signals a pid that may have been reused.
 * Each `Case` arranges a record and names the process to watch; the remaining tests cover another
 * user's server, a server started by another copy of the app, restarting, exiting, and a record
 * that cannot be touched.
 */
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "fake_backend.hpp"
#include "product/paths.hpp"
#include "server/process.hpp"
#include "server_fixtures.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

// The machine's own node, as `command -v node` finds it.
fs::path real_node() {
  // An unset PATH is treated as empty, so the search finds nothing and `SetUp` fails with "no node
  // on PATH".
  const char* path = std::getenv("PATH");
  for (const auto& dir : split(path ? path : "", ':')) {
    // An empty PATH entry means the current folder, as in the shell.
    auto candidate = fs::path(dir.empty() ? "." : dir) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // An empty path tells `SetUp` that no node was found.
  return {};
}

// A bundle whose node is the real one, a runtime whose server.js just waits, and a HOME of
// its own. Every process a test starts is ended and reaped afterwards.
class Record : public ServerHomeTest {
 public:
  fs::path record = server_record_path();
  // `terminate` removes each pid it reaps, so `TearDown` only signals processes that are still our
  // unreaped children.
  std::vector<pid_t> started;  // not yet reaped

  void SetUp() override {
    auto node = real_node();
    ASSERT_FALSE(node.empty()) << "no node on PATH";
    fs::create_directories(paths.exe_dir);
    // A symlink, so the server's executable resolves to the real node while it is started from the
    // bundle's path.
    fs::create_symlink(node, paths.exe_dir / "node");
    write_file(paths.script(), "setInterval(() => {}, 1000);\n");
    // A second script for the case where node runs something other than the server script.
    write_file(paths.runtime_dir / "other.js", "setInterval(() => {}, 1000);\n");
  }

  // A pid that has already ended stays a zombie until it is reaped, so SIGKILL cannot reach
  // another process here.
  void TearDown() override {
    for (pid_t pid : started) {
      ::kill(pid, SIGKILL);
      reap(pid);
    }
  }

  // Started exactly as the app starts its server.
  pid_t server() {
    auto child = launch_server(paths);
    EXPECT_TRUE(child) << child.error();
    // Returns 0 after a non-fatal failure, so a case's `arrange` can finish and the test can skip
    // what depends on the pid.
    if (!child) return 0;
    started.push_back(child->pid);
    return child->pid;
  }

  pid_t other(const SpawnOptions& options) {
    auto pid = spawn(options);
    EXPECT_TRUE(pid) << pid.error();
    if (!pid) return 0;
    started.push_back(*pid);
    return *pid;
  }

  // The offset makes a record that differs only in start time; for example, a start time of 12345
  // with offset 1 gives "pid 12346\n".
  static std::string record_of(pid_t pid, std::uint64_t start_time_offset = 0) {
    auto facts = process_facts(pid);
    EXPECT_TRUE(facts) << facts.error();
    if (!facts) return {};
    return std::to_string(pid) + " " + std::to_string(facts->start_time + start_time_offset) + "\n";
  }

  // True once the child has ended; it is left to be reaped.
  static bool ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the zombie for `terminate` or `TearDown` to reap. With WNOHANG on a running
    // child, `waitid` returns 0 and leaves `si_pid` at 0, hence the pid check.
    return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }

  // SIGTERM, then the signal the child died of: SIGKILL means it had been killed before.
  int terminate(pid_t pid) {
    ::kill(pid, SIGTERM);
    // If the child was already killed, the SIGTERM has no effect on the zombie and the status
    // still reports SIGKILL.
    int status = reap(pid);
    std::erase(started, pid);  // reaped: the pid may be anyone's now
    // Returns -1 when the child exited normally rather than by a signal.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
};

struct Case {
  const char* name;
  // Starts what the record names, if anything, writes the record, and returns the process to
  // watch (0 for none).
  std::function<pid_t(Record&)> arrange;
  // Whether `end_recorded_server` is expected to have killed the watched process.
  bool killed;
};

// Lets gtest print a parameter by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RecordAtStart : public Record, public ::testing::WithParamInterface<Case> {};

TEST_P(RecordAtStart, OnlyOurServerIsKilledAndTheRecordIsAlwaysRemoved) {
  const auto& c = GetParam();
  pid_t pid = c.arrange(*this);
  // Stops before acting on a case whose setup has already failed fatally.
  if (HasFatalFailure()) return;
  end_recorded_server(paths);
  // `symlink_status` checks the directory entry itself, so a leftover symlink or folder also fails
  // the test.
  EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
  // There is no process to check, as in `DeadPid`.
  if (pid == 0) return;
  // A killed server has ended by the time the call returns: its port is free.
  EXPECT_EQ(ended(pid), c.killed);
  EXPECT_EQ(terminate(pid), c.killed ? SIGKILL : SIGTERM);
}

// Garbled forms of a record that would otherwise name our live server.
Case garbled(const char* name, std::function<std::string(const std::string& pid, const std::string& start)> text) {
  return {name,
          [text](Record& t) {
            pid_t pid = t.server();
            // `record_of` gives "pid start\n"; for example, "4242 98765\n" splits into "4242" and
            // "98765\n", and the newline is then dropped.
            auto fields = split(Record::record_of(pid), ' ');
            // If `record_of` failed, no record is written and the case behaves like `Missing`.
            if (fields.size() != 2) return pid;
            write_file(t.record, text(fields[0], fields[1].substr(0, fields[1].size() - 1)));
            return pid;
          },
          false};
}

// The last lambda names each instance after its `Case`.
INSTANTIATE_TEST_SUITE_P(
    Record, RecordAtStart,
    ::testing::Values(
        Case{"OurServer",
             [](Record& t) {
               pid_t pid = t.server();
               // Matches on pid, start time, executable and arguments, so this is the only case
               // expected to be killed.
               write_file(t.record, t.record_of(pid));
               return pid;
             },
             true},
        Case{"AnotherStartTime",
             [](Record& t) {
               pid_t pid = t.server();
               write_file(t.record, t.record_of(pid, 1));
               return pid;
             },
             false},
        Case{"BundleNodeNowAnotherProgram",
             [](Record& t) {
               pid_t pid = t.server();
               // The process still runs the real node, but the bundle's node now resolves to
               // /bin/sleep, so the process no longer counts as the app's server.
               fs::remove(t.paths.exe_dir / "node");
               fs::create_symlink("/bin/sleep", t.paths.exe_dir / "node");
               write_file(t.record, t.record_of(pid));
               return pid;
             },
             false},
        Case{"AnotherProgram",
             [](Record& t) {
               // The pid and start time are right, but the executable is /bin/sleep.
               pid_t pid = t.other({.program = "/bin/sleep", .args = {"1000"}});
               write_file(t.record, t.record_of(pid));
               return pid;
             },
             false},
        Case{"NodeWithAnotherScript",
             [](Record& t) {
               // The executable and working folder match the server's; only the script differs.
               pid_t pid = t.other({.program = t.paths.exe_dir / "node",
                                    .args = {(t.paths.runtime_dir / "other.js").string()},
                                    .cwd = t.paths.runtime_dir});
               write_file(t.record, t.record_of(pid));
               return pid;
             },
             false},
        Case{"NodeWithTheScriptAndMore",
             [](Record& t) {
               // A single extra argument is enough to make the process not the app's server.
               pid_t pid = t.other({.program = t.paths.exe_dir / "node",
                                    .args = {t.paths.script().string(), "--more"},
                                    .cwd = t.paths.runtime_dir});
               write_file(t.record, t.record_of(pid));
               return pid;
             },
             false},
        Case{"DeadPid",
             [](Record& t) {
               // `/bin/true` has ended, so the record names a pid with no live process behind it.
               auto pid = spawn({.program = "/bin/true"});
               EXPECT_TRUE(pid && exited_ok(*pid));
               write_file(t.record, std::to_string(pid.value_or(1)) + " 1\n");
               return pid_t{0};
             },
             false},
        Case{"Missing", [](Record& t) { return t.server(); }, false},
        Case{"FolderInItsPlace",
             [](Record& t) {
               // The record path is a folder, and `end_recorded_server` must still remove it.
               fs::create_directories(t.record);
               return t.server();
             },
             false},
        garbled("Empty", [](auto&, auto&) { return ""; }),
        garbled("NoNewline", [](auto& p, auto& s) { return p + " " + s; }),
        garbled("TwoSpaces", [](auto& p, auto& s) { return p + "  " + s + "\n"; }),
        garbled("LeadingSpace", [](auto& p, auto& s) { return " " + p + " " + s + "\n"; }),
        garbled("PlusSign", [](auto& p, auto& s) { return "+" + p + " " + s + "\n"; }),
        garbled("TextAfter", [](auto& p, auto& s) { return p + " " + s + "\nmore\n"; }),
        garbled("PidOnly", [](auto& p, auto&) { return p + "\n"; }),
        garbled("PidTooLarge", [](auto&, auto& s) { return "99999999999999999999 " + s + "\n"; }),
        garbled("NotNumbers", [](auto&, auto&) { return "node server.js\n"; })),
    [](const auto& info) { return info.param.name; });

TEST_F(Record, AnotherUsersServerIsNotSignalled) {
  // Only root may switch to another user in the child.
  if (::getuid() != 0) GTEST_SKIP() << "only root can start a process as another user";
  // User 65534 must reach node and the script through our temporary folder.
  fs::permissions(root.path(), fs::perms(0755));
  // The `char*` pointers point into `argv_strings`, which must outlive the `execv` call.
  auto argv_strings = server_argv(paths);
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The groups are set before the uid, because once the uid drops, the process can no longer
    // change its groups; any failure exits with 127.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
        ::chdir(paths.runtime_dir.c_str()) != 0)
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  started.push_back(pid);

  // Until the exec, the process would differ from our server in more than its user.
  auto node = fs::canonical(paths.exe_dir / "node");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    auto facts = process_facts(pid);
    ASSERT_TRUE(facts) << facts.error();
    if (facts->exe == node && facts->argv == argv_strings) {
      ASSERT_EQ(facts->uid, 65534u);
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the process never ran node";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The record matches in every way except the user, so nothing may be signalled.
  write_file(record, record_of(pid));
  end_recorded_server(paths);
  EXPECT_FALSE(fs::exists(record));
  EXPECT_FALSE(ended(pid));
  EXPECT_EQ(terminate(pid), SIGTERM);
}

TEST_F(Record, ServerOfACopyOfTheAppStillRunningIsNotSignalled) {
  // The copy is this test program forked: its executable is ours, and it started the server.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    auto child = launch_server(paths);
    pid_t pid = child ? child->pid : 0;
    (void)!::write(ends[1], &pid, sizeof pid);
    ::pause();
    ::_exit(0);
  }
  started.push_back(copy);
  ::close(ends[1]);
  pid_t server = 0;
  ASSERT_EQ(::read(ends[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  ::close(ends[0]);
  ASSERT_GT(server, 0);
  write_file(record, record_of(server));

  end_recorded_server(paths);
  EXPECT_FALSE(fs::exists(record));
  // A signal 0 probe shows the server is still alive, because its parent is the copy and not this
  // process.
  EXPECT_EQ(::kill(server, 0), 0);
  // The copy ends, and its server with it, as every server of the app does.
  EXPECT_EQ(terminate(copy), SIGTERM);
}

TEST_F(Record, StartEndsTheEarlierServerAndRecordsTheNewOneWhichExitRemoves) {
  pid_t earlier = server();
  // The earlier server's record is in place, for `start_server` to find.
  write_server_record(earlier);
  ASSERT_EQ(read_file(record), record_of(earlier));

  // The record is private whatever the umask.
  auto old_mask = ::umask(0377);
  auto child = start_server(paths);
  ::umask(old_mask);
  ASSERT_TRUE(child) << child.error();
  started.push_back(child->pid);
  // `start_server` has killed the earlier server, and it is a zombie now.
  EXPECT_TRUE(ended(earlier));
  EXPECT_EQ(terminate(earlier), SIGKILL);
  EXPECT_EQ(read_file(record), record_of(child->pid));
  EXPECT_EQ(fs::status(record).permissions(), fs::perms(0600));

  FakeApp app;
  // `kill_server_on_exit` acts on the child held in `ServerProc`, and it also removes the record
  // because the record names that child.
  ASSERT_TRUE(app.handle().manage<ServerProc>(std::move(*child)));
  kill_server_on_exit(app.handle());
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(terminate(child->pid), SIGKILL);
}

TEST_F(Record, ExitLeavesARecordOfAnotherRun) {
  auto child = launch_server(paths);
  ASSERT_TRUE(child) << child.error();
  started.push_back(child->pid);
  // The record names a sleep process, so exiting kills the managed child but leaves the record as
  // it was.
  pid_t another = other({.program = "/bin/sleep", .args = {"1000"}});
  auto text = record_of(another);
  write_file(record, text);

  FakeApp app;
  ASSERT_TRUE(app.handle().manage<ServerProc>(std::move(*child)));
  kill_server_on_exit(app.handle());
  EXPECT_EQ(read_file(record), text);
  EXPECT_EQ(terminate(child->pid), SIGKILL);
}

TEST_F(Record, RecordThatCannotBeReadWrittenOrRemovedDoesNotStopTheStart) {
  // The record is a folder that is not empty, so it cannot be read, written or removed.
  write_file(record / "blocker", "");
  auto child = start_server(paths);
  ASSERT_TRUE(child) << child.error();
  started.push_back(child->pid);
  EXPECT_TRUE(fs::is_directory(record));
  // The start still succeeds, and the new server keeps running.
  EXPECT_FALSE(ended(child->pid));
}

}  // namespace
}  // namespace tessel
