/*
 * Tests spawn: a child asked to die with its parent ends when that parent ends, a failure before
 * the program runs comes back as the OS error and leaves no zombie, and the child starts with no
 * blocked signals and SIGPIPE not ignored. Processes the test cannot wait for are watched through
 * /proc/<pid>/stat. In that file the state letter is found after the last ')', because the command
 * name in parentheses may itself contain spaces or ')'.
 */
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

#include "server_fixtures.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

// The one-letter state from /proc/<pid>/stat; '\0' when the pid names nothing.
char state_of(pid_t pid) {
  auto stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
  auto close = stat.rfind(')');
  // The line reads "pid (comm) S ...", so the state sits two characters past the last ')'; "42 (a)
  // b) S 1" gives 'S'. An empty or short read gives '\0'.
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// A process that is not ours to reap counts as gone once it is a zombie.
bool gone(pid_t pid) {
  char state = state_of(pid);
  return state == '\0' || state == 'Z' || state == 'X';
}

bool gone_within(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!gone(pid)) {
    // Polls every 10 ms and gives up once the deadline has passed with the process still running.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

enum class ParentEnd { Killed, Exited };

// One case: whether the sleep asks to die with its parent, how the go-between ends, and whether
// the sleep is then expected to end.
struct Orphaning {
  const char* name;
  bool die_with_parent;
  ParentEnd end;
  bool child_dies;
};

// Lets gtest print the case name rather than the raw bytes of the struct.
void PrintTo(const Orphaning& c, std::ostream* os) { *os << c.name; }

class ParentDeath : public ::testing::TestWithParam<Orphaning> {};

// A go-between process spawns a long sleep, hands its pid back and ends as told; the sleep
// is then reparented, so it is watched through /proc rather than waited for.
TEST_P(ParentDeath, ChildFollowsItsParentOnlyWhenAsked) {
  const auto& c = GetParam();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  pid_t middle = ::fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    ::close(ends[0]);
    // The forked go-between is the one calling spawn, so die_with_parent ties the sleep to it
    // rather than to the test process.
    auto pid = spawn({.program = "/bin/sleep", .args = {"1000"}, .die_with_parent = c.die_with_parent});
    // A failed spawn is reported as -1, which the ASSERT_GT in the test process then catches.
    pid_t out = pid ? *pid : -1;
    if (::write(ends[1], &out, sizeof out) != sizeof out) ::_exit(2);
    // SIGKILL ends the go-between abruptly with no cleanup; the Exited case reaches _exit(0)
    // instead.
    if (c.end == ParentEnd::Killed) ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  ::close(ends[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(ends[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(ends[0]);
  ASSERT_GT(child, 0) << "spawn failed in the go-between";
  // The go-between is reaped before the sleep is checked, so its end has surely happened;
  // WIFSIGNALED must match the Killed case.
  int status = reap(middle);
  ASSERT_EQ(c.end == ParentEnd::Killed, bool(WIFSIGNALED(status))) << status;

  if (c.child_dies) {
    EXPECT_TRUE(gone_within(child, std::chrono::seconds(5)));
  } else {
    // Checked once, with no waiting, right after the parent has ended.
    EXPECT_FALSE(gone(child));
  }
  ::kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Spawn, ParentDeath,
                         ::testing::Values(Orphaning{"AskedParentKilled", true, ParentEnd::Killed, true},
                                           Orphaning{"AskedParentExited", true, ParentEnd::Exited, true},
                                           Orphaning{"NotAskedParentKilled", false, ParentEnd::Killed, false}),
                         [](const auto& info) { return info.param.name; });

// Our children that have ended and wait to be reaped.
std::set<pid_t> zombie_children() {
  std::set<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = read_file(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    auto fields = split(stat.substr(close + 2), ' ');
    // After ") " field 0 is the state and field 1 the parent pid, so only zombies whose parent is
    // this test process are kept.
    if (fields.size() > 1 && fields[0] == "Z" && std::stoi(fields[1]) == ::getpid()) out.insert(std::stoi(name));
  }
  return out;
}

TEST(Spawn, FailureBeforeTheProgramRunsIsTheOsErrorAndLeavesNoZombie) {
  TempDir root;
  write_file(root / "not-executable", "#!/bin/sh\n", fs::perms(0644));
  write_file(root / "a-file", "");
  struct Case {
    SpawnOptions options;
    int err;
  };
  // Each case fails before exec: the program is missing or not executable, or cwd is missing or a
  // plain file. The die_with_parent and discard_output variants must report the same errors.
  const Case cases[] = {
      {{.program = root / "missing"}, ENOENT},
      {{.program = root / "not-executable"}, EACCES},
      {{.program = "/bin/true", .cwd = root / "missing"}, ENOENT},
      {{.program = "/bin/true", .cwd = root / "a-file"}, ENOTDIR},
      {{.program = root / "missing", .die_with_parent = true}, ENOENT},
      {{.program = "/bin/true", .cwd = root / "missing", .discard_output = true, .die_with_parent = true}, ENOENT},
  };
  auto before = zombie_children();
  for (const auto& c : cases) {
    auto pid = spawn(c.options);
    ASSERT_FALSE(pid) << c.options.program << " in " << c.options.cwd.value_or("ours");
    EXPECT_EQ(pid.error(), os_error(c.err)) << c.options.program << " in " << c.options.cwd.value_or("ours");
  }
  // An unchanged set means spawn reaped every child it forked for a failed attempt.
  EXPECT_EQ(zombie_children(), before);
}

TEST(Spawn, ChildStartsWithNoBlockedSignalAndDefaultSigpipe) {
  TempDir root;
  auto out = root / "status";
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  // Blocking SIGTERM and SIGUSR1 and ignoring SIGPIPE here gives the child something it must not
  // inherit.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
  auto old_pipe = ::signal(SIGPIPE, SIG_IGN);

  // grep reads its own status: the mask and ignored signals survive the exec.
  auto pid = spawn({.program = "/bin/sh",
                    .args = {"-c", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$0\"", out.string()},
                    .die_with_parent = true});
  ::signal(SIGPIPE, old_pipe);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_TRUE(exited_ok(*pid));

  auto lines = split(read_file(out), '\n');
  ASSERT_EQ(lines.size(), 2u) << read_file(out);
  // SigBlk and SigIgn are hex bitmasks in which signal n is bit n-1; SIGPIPE, 13 on Linux, is bit
  // 12, or 0x1000.
  auto mask = [](const std::string& line) { return std::stoull(line.substr(line.find(':') + 1), nullptr, 16); };
  EXPECT_EQ(mask(lines[0]), 0u) << lines[0];
  EXPECT_EQ(mask(lines[1]) & (1ull << (SIGPIPE - 1)), 0u) << lines[1];
}

}  // namespace
}  // namespace tessel
